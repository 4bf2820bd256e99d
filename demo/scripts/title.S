// タイトル画面：音楽を流し、クリックを待って本編へ
@MUSIC 1
@BG bg_title,3
@CLICK
@SE se_kira
@JMP s01

// タイトル画面：音楽を流し、「はじめる」「おわる」のクリックマップを出す
@MUSIC 1
@BG bg_title,3
@CLICKMAP TITLE
{
<はじめる
@SE se_kira
@JMP s01
<おわる
@EXITGAME
}
@JMP title

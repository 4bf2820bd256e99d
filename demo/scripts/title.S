// タイトル画面：音楽を流し、メニューのクリックマップを出す。
// つづきから・せってい・おわるの画面から戻ったら、メニューをもう一度出す
!S1=0
@MUSIC 1
@BG bg_title,3
:menu
@CLICKMAP TITLE
{
<はじめる
@SE se_kira
@GAMEINIT
!S1=1
@JMP s01
<つづきから
@LOAD 0
<ギャラリー
@JMP gallery
<せってい
@CONFIG
<(E999=1)ものがたり
@JMP tree
<おわる
@EXITGAME
}
@GO menu

// スタッフロール：ロールモードで文字が下から昇っていく。終わるとクリア印（E999）を付けてタイトルへ
// 一行は 40 ピクセル、間隔は 0.7 秒。背景は星空の夜から、見たエンディングの一枚絵へ、最後は黒へ移る
@ROLLMODE 1,640,700,40
@BG staff_bg
「ほしぞらの約束」

シナリオ
tavo demo team

キャラクター・背景
demo/mkart.cpp

音楽・効果音
demo/mksound.cpp

文字
IPA フォント

エンジン
tavo
@IF V20=1 @BG ev_end1
@IF V20=2 @BG ev_end2




あそんでくれて、ありがとう





// 最後の一行を画面の中ほどで止め、一枚絵から黒へ移ってから全体を消す
@SLEEP 100
@BG staff_end







@ROLLMODE 0
@GAMECLR
@JMP title

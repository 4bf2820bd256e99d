// 第三場：丘の上の星空
@TITLE 丘の上の星空
>
@WIN_CLOSE 300
@BG bg_yozora,17
@SLEEP 800
丘の上に着くころには、すっかり夜になっていた。
見上げると、数えきれないほどの星が瞬いている。
@SPR #HINA_N,#SORA_N,2
@SE se_kira
>ひな
「見て！　いま、星が流れたよ！」
@SPR #HINA_S,-,1
>ひな
「ねえ、＄０くん。願いごと、もう決めた？」
@SELECT
{
<好きだと伝える
!V11=1
<黙って星を見上げる
!V11=2
}
@IF V11=1 @JMP end1
@JMP end2

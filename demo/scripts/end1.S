// エンディング１：想いを伝える
@CLS
>そら
「……願いごとは、もう決まってる」
>そら
「ひな。ずっと前から、好きだった」
@SPR #HINA_O,#SORA_N,1
@MANPU EX,0
>ひな
「え……っ」
@SPR #HINA_S,#SORA_S,2
>ひな
「……うん。わたしも、ずっと」
@SE se_kira
@CLRS 3
ふたりの頭上を、ひときわ明るい流れ星が横切っていった。
!V20=1
>
@WIN_CLOSE 300
@BG bg_title,137
ＥＮＤ１　「ほしぞらの約束」
@JMP title

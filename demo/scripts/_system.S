#RULE_SYS
// 画面の配置。矩形は _CONFIG.TVO と同じく demo/mkscreens.cpp の絵に合わせる
// 音量などのバーは明るい絵から 4 ピクセル刻みで塗る（つまみなし）
VOLUME_KNOB,4
// 会話ウィンドウのボタン：明るい絵を押さえた形で出す
QB_TYPE,0
QB_OM_OFS,0,0
// 履歴：背景の絵、上下のボタンは絵の二枚目、もどるボタン
BLOG_TYPE,0
BLOG_EXIT,1060,640,1220,688

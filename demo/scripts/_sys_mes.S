#RULE_SYS
// 確認パネルの文。「,」と「:」は区切りなので文に入れない
CONFIRM_EXIT,ゲームをおわりますか？
CONFIRM_KAISO,回想をおわりますか？
CONFIRM_TITLE,タイトルにもどりますか？
CONFIRM_LOAD,このデータをロードしますか？
CONFIRM_QS,クイックセーブしました
CONFIRM_DELETE,このデータを消しますか？
CONFIRM_OVERCOPY,上書きしてコピーしますか？
CONFIRM_OVERSAVE,上書きしますか？
CONFIRM_CHANGE_NAME,名前を変えますか？
CONFIRM_CANTSAVE,このページにはセーブできません

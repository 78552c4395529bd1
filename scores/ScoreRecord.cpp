// Registering the score in the online ranking, from the results dialog.

#include "scores/ScoreUnit.h"

#include "platform/Application.h"
#include "ranking/RecordUnit.h"

// Runs from the record button, from its access key R and from Ctrl+R, and only while the button
// is enabled. The registration dialog opens here, modally, with this dialog as owner; once it
// closes with a sent registration, LockAfterSending() keeps the same score from being sent twice.
void TScoreForm::BtnRecordToRankingClick(QObject*) {
    auto* recordForm = new TRecordForm(this);
    int result = mrNone;
    {
        // Released however the modal run ends, an exception included.
        struct Release {
            TRecordForm* form;
            ~Release() { form->Release(); }
        } release{recordForm};
        result = recordForm->ShowModal();
    }
    if (result != mrOk)
        return;
    Application->MessageBox(
        QStringLiteral("ブラウザに情報を送信しました。\n以後の処理は、ブラウザが行います。"),
        QStringLiteral("スコア登録"), TMsgIcon::Information, TMsgButtons::Ok);
    LockAfterSending();
}

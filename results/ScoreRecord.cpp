// SPDX-License-Identifier: MIT
// Registering the score in the online ranking, from the results dialog.

#include "results/ScoreUnit.h"

#include "forms/Application.h"
#include "register/RecordUnit.h"

// Runs from the record button, from its access key R and from Ctrl+R, and only while the button
// is enabled. The registration dialog opens here, modally, with this dialog as owner; once it
// closes with a sent registration, lockAfterSending() keeps the same score from being sent twice.
void TScoreForm::openRegistration() {
    const int result = RunModal<TRecordForm>(this, figures_, scores_, site_.record);
    if (result != mrOk)
        return;
    Application->MessageBox(
        QStringLiteral("ブラウザに情報を送信しました。\n以後の処理は、ブラウザが行います。"),
        QStringLiteral("スコア登録"), TMsgIcon::Information, TMsgButtons::Ok);
    lockAfterSending();
}

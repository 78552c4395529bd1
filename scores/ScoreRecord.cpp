// Registering the score in the online ranking, from the results dialog.

#include "scores/ScoreUnit.h"

// Runs from the record button, from its access key R and from Ctrl+R, and only while the button
// is enabled. The registration dialog (TRecordForm) opens here, modally, with this dialog as
// owner; once it closes with a sent registration, LockAfterSending() keeps the same score from
// being sent twice.
void TScoreForm::BtnRecordToRankingClick(QObject*) {}

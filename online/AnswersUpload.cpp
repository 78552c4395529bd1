// SPDX-License-Identifier: MIT
#include "online/AnswersUpload.h"

#include "base/GameUpload.h"
#include "base/Logging.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// The longest answer read: the site's is a short JSON object.
constexpr qint64 kMaxReplyBytes = 4096;

// The site's reason for a refusal ("replay", "ticket" ...), or its status.
QString refusal(QNetworkReply& reply, int status) {
    // Parsing is lenient: a body that is no JSON object gives an empty one, so the reason is empty
    // and the log shows the status alone.
    const QJsonObject body = QJsonDocument::fromJson(reply.read(kMaxReplyBytes)).object();
    const QString reason = body.value(QLatin1String("reason")).toString().left(40);
    return QStringLiteral("HTTP status %1%2")
        .arg(status)
        .arg(reason.isEmpty() ? QString() : QStringLiteral(", reason ") + reason);
}

} // namespace

UploadOutcome sendAnswers(const PendingUpload& upload, const std::string& record) {
    if (upload.address.isEmpty())
        return UploadOutcome::NotSent;
    const QByteArray bytes = encodeUpload(uploadOf(upload.game, record, upload.ticket));
    UploadProblem problem = UploadProblem::None;
    // The encoded bytes are decoded again only as a check; the decoded result is dropped and
    // `problem` names what failed, for the log.
    if (!decodeUpload(std::string_view(bytes.constData(), std::size_t(bytes.size())), &problem)) {
        // Sent, it would only be refused: the game's answers do not fit the format.
        qCInfo(lcSite) << "answers not sent:" << uploadProblemName(problem);
        return UploadOutcome::NotSent;
    }

    QNetworkAccessManager network;
    QNetworkRequest request(upload.address);
    // A redirect is not followed: a 3xx status comes back as the answer and ends as Refused, so
    // the answers go to upload.address only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/octet-stream"));
    QNetworkReply* reply = network.post(request, bytes);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool late = false;
    // Aborting makes the reply emit finished, which ends the loop below. `late` records that the
    // time limit was the cause.
    QObject::connect(&limit, &QTimer::timeout, reply, [&] {
        late = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply](qint64 received, qint64) {
                         if (received > kMaxReplyBytes)
                             reply->abort();
                     });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(upload.timeLimit);
    // A reply that has already finished will not emit again, so entering the loop then would wait
    // for a quit that never comes.
    if (!reply->isFinished())
        loop.exec();
    limit.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString where = upload.address.toDisplayString();
    UploadOutcome outcome = UploadOutcome::Refused;
    // Tested before the status, because a reply cut off by the limit may already carry one:
    // headers with 200 after 1.5 s and a body still incomplete at 2 s count as Failed.
    if (late) {
        qCInfo(lcSite).noquote() << "answers not taken by" << where << "within"
                                 << upload.timeLimit.count() << "ms";
        outcome = UploadOutcome::Failed;
    } else if (status == 0) {
        qCInfo(lcSite).noquote() << "answers not sent to" << where << ":" << reply->errorString();
        outcome = UploadOutcome::Failed;
    } else if (status == 200) {
        outcome = UploadOutcome::Accepted;
    } else {
        qCInfo(lcSite).noquote() << "answers refused by" << where << ":" << refusal(*reply, status);
    }
    // Deleted directly, not with deleteLater: the loop has returned, so none of the reply's
    // signals is being delivered here, and `network` still exists.
    delete reply;
    return outcome;
}

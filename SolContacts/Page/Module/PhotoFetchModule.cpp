#include "SolContacts/Page/Module/PhotoFetchModule.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <optional>

namespace {

// One download: collects the body up to the cap, asks about every redirect,
// and gives up at the deadline.
class Fetch : public QObject
{
public:
    Fetch(const QUrl& url, qint64 maxBytes, int timeoutMs, int maxRedirects, SolPhotoFetchCalls calls)
        : m_maxBytes(maxBytes), m_calls(calls), m_current(url)
    {
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "image/*");
        // The network layer follows redirects itself, never to a less safe
        // scheme and at most maxRedirects times; redirect() asks about each
        // one again and ends the download when it is refused. (Verifying each
        // redirect before it is followed made the network layer send
        // requests twice, and chains of three redirects failed.)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(maxRedirects);
        m_reply = m_manager.get(request);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &Fetch::checkLength);
        connect(m_reply, &QNetworkReply::readyRead, this, &Fetch::take);
        connect(m_reply, &QNetworkReply::redirected, this, &Fetch::redirect);
        connect(m_reply, &QNetworkReply::finished, this, &Fetch::finish);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { fail(); });
        m_deadline.start(timeoutMs);
    }

private:
    void checkLength()
    {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maxBytes)
            fail();
    }

    void take()
    {
        if (m_ended)
            return;
        const qint64 room = m_maxBytes - m_data.size();
        if (m_reply->bytesAvailable() > room) {
            fail();
            return;
        }
        m_data += m_reply->readAll();
    }

    // The reply already carries the target as its address when it announces
    // a redirect, so the address it came from is the one kept here.
    void redirect(const QUrl& to)
    {
        const QUrl target = m_current.resolved(to);
        if (!m_calls.redirect(m_calls.context, m_current.toEncoded().constData(), target.toEncoded().constData())) {
            fail();
            return;
        }
        m_current = target;
    }

    void finish()
    {
        if (m_ended)
            return;
        take();
        if (m_ended)
            return;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (m_reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            m_body = std::move(m_data);
        end();
    }

    void fail()
    {
        if (m_ended)
            return;
        m_data.clear();
        end();
    }

    void end()
    {
        m_ended = true;
        m_deadline.stop();
        m_reply->disconnect(this);
        m_reply->abort();
        // Queued, so the caller may free the fetch from its report.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_body)
                    m_calls.done(m_calls.context, m_body->constData(), m_body->size());
                else
                    m_calls.done(m_calls.context, nullptr, -1);
            },
            Qt::QueuedConnection);
    }

    qint64 m_maxBytes;
    SolPhotoFetchCalls m_calls;
    QUrl m_current;
    QNetworkAccessManager m_manager;
    QNetworkReply* m_reply = nullptr;
    QTimer m_deadline;
    QByteArray m_data;
    std::optional<QByteArray> m_body;
    bool m_ended = false;
};

} // namespace

extern "C" {

void* solPhotoFetchStart(const char* url, long long maxBytes, int timeoutMs, int maxRedirects, SolPhotoFetchCalls calls)
{
    const QUrl address = QUrl::fromEncoded(QByteArray(url), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || !calls.redirect || !calls.done
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return nullptr;
    return new Fetch(address, maxBytes, timeoutMs, maxRedirects, calls);
}

void solPhotoFetchFree(void* fetch)
{
    delete static_cast<Fetch*>(fetch);
}
}

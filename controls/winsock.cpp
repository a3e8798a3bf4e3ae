/*
 * Wraps a QTcpSocket in a socket object with its own state codes and signals. Connect checks and
 * starts a connection, Qt's socket signals become state changes, and DataArrival, Error and Closed
 * are emitted later through queued calls, not from inside Qt's handlers. Each queued call carries
 * the generation current when it was posted; Connect and Close raise it, so calls posted for an
 * earlier connection are dropped. An optional route function lets a caller refuse a host and port
 * before anything is tried.
 */
#include "controls/winsock.h"

#include <QHostInfo>
#include <QMetaObject>
#include <QTcpSocket>

#include "platform/errors.h"

namespace {
Winsock::Route& route()
{
    // Allocated and never freed, so no destructor runs for it at program end.
    static auto& r = *new Winsock::Route;
    return r;
}
} // namespace

void Winsock::setRoute(Route r) { route() = std::move(r); }

Winsock::Winsock(QObject* parent) : QObject(parent), m_sock(new QTcpSocket(this))
{
    // Qt then holds at most m_maxBuffered unread bytes; the rest waits in the operating system
    // until GetData takes some.
    m_sock->setReadBufferSize(m_maxBuffered);
    connect(m_sock, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        switch (s) {
        case QAbstractSocket::HostLookupState: m_state = sckResolvingHost; break;
        case QAbstractSocket::ConnectingState: m_state = sckConnecting; break;
        case QAbstractSocket::ConnectedState: m_state = sckConnected; break;
        default: break; // closing and closed are set by the error and close handling
        }
    });
    connect(m_sock, &QAbstractSocket::readyRead, this, &Winsock::onReadyRead);
    connect(m_sock, &QAbstractSocket::errorOccurred, this, &Winsock::onError);
    connect(m_sock, &QAbstractSocket::disconnected, this, &Winsock::onDisconnected);
}

Winsock::~Winsock()
{
    ++m_generation;
    m_sock->abort();
}

void Winsock::post(std::function<void()> f)
{
    const quint64 gen = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, gen, f = std::move(f)] {
            // A DataArrival posted with generation 4 that runs after Close has raised it to 5 is
            // skipped.
            if (gen == m_generation)
                f();
        },
        Qt::QueuedConnection);
}

void Winsock::Connect()
{
    if (m_state != sckClosed)
        throw AppError(sckInvalidOp, QStringLiteral("Invalid operation at current state"), QStringLiteral("Winsock"));
    ++m_generation;
    m_arrivalPosted = false;
    QString host = RemoteHost.trimmed();
    int32_t port = RemotePort;
    // A refused connect still reports later, as a real lookup failure would: the state shows
    // resolving at once, then the queued call sets sckError and emits Error. The generation was
    // raised just before, so this call belongs to the new connection.
    const auto fail = [this](int number, const QString& text) {
        m_state = sckResolvingHost;
        post([this, number, text] {
            m_state = sckError;
            emit Error(number, text);
        });
    };
    if (route() && !route()(host, port)) {
        fail(sckHostNotFound, QStringLiteral("Host not found"));
        return;
    }
    if (host.isEmpty()) {
        fail(sckHostNotFound, QStringLiteral("Host not found"));
        return;
    }
    if (port < 1 || port > 65535) {
        fail(sckAddressNotAvailable, QStringLiteral("Address is not available"));
        return;
    }
    m_state = sckResolvingHost;
    m_sock->connectToHost(host, static_cast<quint16>(port));
}

QString Winsock::LocalHostName() const { return QHostInfo::localHostName(); }

void Winsock::SendData(const QByteArray& data)
{
    if (m_state != sckConnected)
        throw AppError(sckBadState,
                       QStringLiteral("Wrong protocol or connection state for the requested transaction or request"),
                       QStringLiteral("Winsock"));
    m_sock->write(data);
}

void Winsock::SendData(const QString& text) { SendData(text.toUtf8()); }

QByteArray Winsock::GetData() { return m_sock->readAll(); }

qint64 Winsock::BytesReceived() const { return m_sock->bytesAvailable(); }

void Winsock::Close()
{
    if (m_sock->state() != QAbstractSocket::UnconnectedState) {
        // Hand what was sent to the network before the connection ends.
        m_sock->flush();
        m_sock->disconnectFromHost();
    }
    // Drops anything not taken and a connection that could not close gracefully.
    m_sock->abort();
    ++m_generation;
    m_arrivalPosted = false;
    m_state = sckClosed;
}

void Winsock::setMaxBuffered(qint64 bytes)
{
    // A read buffer size of 0 means no limit to Qt, so zero and negative sizes become 1 byte.
    m_maxBuffered = bytes > 0 ? bytes : 1;
    m_sock->setReadBufferSize(m_maxBuffered);
}

void Winsock::onReadyRead()
{
    // Coalesces arrivals: while one DataArrival is queued, further readyRead signals post nothing,
    // and the queued call reports what is available when it runs, so several packets can give one
    // event.
    if (m_arrivalPosted)
        return;
    m_arrivalPosted = true;
    post([this] {
        m_arrivalPosted = false;
        const qint64 n = m_sock->bytesAvailable();
        if (n > 0)
            emit DataArrival(n);
    });
}

void Winsock::onError()
{
    const auto e = m_sock->error();
    if (e == QAbstractSocket::RemoteHostClosedError)
        return; // the close is reported by onDisconnected
    // Errors not listed below keep the generic network error number.
    int number = sckNetworkError;
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError: number = sckConnectionRefused; break;
    case QAbstractSocket::HostNotFoundError: number = sckHostNotFound; break;
    case QAbstractSocket::SocketTimeoutError: number = sckTimedout; break;
    case QAbstractSocket::NetworkError: number = sckConnectionReset; break;
    default: break;
    }
    const QString text = m_sock->errorString();
    m_state = sckError;
    post([this, number, text] { emit Error(number, text); });
}

void Winsock::onDisconnected()
{
    if (m_state == sckError)
        return; // already reported as an error
    // The state stays sckClosing until Close sets sckClosed; Connect throws in any state but
    // sckClosed, so Close must come before connecting again, after an error too.
    m_state = sckClosing;
    post([this] { emit Closed(); });
}

// A package manager's D-Bus service, as much of it as checking for updates
// uses, for tests: it answers on the bus given with --bus, under the
// package manager's well-known name, and prints "ready" once it does.
//
//   --offer VERSION     the updates list offers tallyworth VERSION
//   --locked            starts locked (busy with other work)
//   --fail-refresh TEXT refreshing the package lists fails with TEXT
//   --batched           the updates come in one Packages signal, as newer
//                       package managers send them, instead of one Package
//                       signal each
//
// Its own object /StandIn answers SetLocked(b), which changes the lock and
// announces it, and Calls(), the transaction methods called so far in order.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

namespace {

// Used both where main registers the manager and where SetLocked sends its signal; the two must
// agree, since D-Bus clients match signals by the path they come from.
const QString managerPath = QStringLiteral("/org/freedesktop/PackageKit");

// One instance lives in main and is shared by reference with the manager, the control object and
// each transaction. It must outlive them all, so main declares it before them. The slots and
// timers run from one event loop, so it needs no lock.
struct Behaviour {
    // Empty means the updates list leaves tallyworth out.
    QString offer;
    QString refreshFailure;
    // Only reported through the Locked property: RefreshCache and GetUpdates do the same work
    // whether it is set or not.
    bool locked = false;
    bool batched = false;
    QStringList calls;
};

// One entry of a Packages signal: (info, package id, summary).
struct UpdateEntry {
    uint info = 0;
    QString id;
    QString summary;
};

} // namespace

// Has to stand at global scope, outside the unnamed namespace, because it specialises a Qt
// template; QVariant::fromValue in sendPackages depends on it.
Q_DECLARE_METATYPE(UpdateEntry)

namespace {

// The order of the fields here sets the wire signature, (uss), and must match the order in which
// operator>> reads them.
QDBusArgument& operator<<(QDBusArgument& argument, const UpdateEntry& entry)
{
    argument.beginStructure();
    argument << entry.info << entry.id << entry.summary;
    argument.endStructure();
    return argument;
}

// This program only sends entries, but qDBusRegisterMetaType needs both directions to compile.
const QDBusArgument& operator>>(const QDBusArgument& argument, UpdateEntry& entry)
{
    argument.beginStructure();
    argument >> entry.info >> entry.id >> entry.summary;
    argument.endStructure();
    return argument;
}

class Transaction : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PackageKit.Transaction")

public:
    Transaction(QDBusConnection bus, QString path, Behaviour& behaviour, QObject* parent)
        : QObject(parent)
        , bus_(std::move(bus))
        , path_(std::move(path))
        , behaviour_(behaviour)
    {}

public Q_SLOTS:
    // Only the call is recorded, not the value of force. A failure sends ErrorCode before
    // Finished, so a client has the text by the time the transaction ends.
    void RefreshCache(bool force)
    {
        Q_UNUSED(force);
        behaviour_.calls.append(QStringLiteral("RefreshCache"));
        // After the reply, as the real service does.
        QTimer::singleShot(0, this, [this] {
            if (!behaviour_.refreshFailure.isEmpty()) {
                Q_EMIT ErrorCode(29, behaviour_.refreshFailure);
                Q_EMIT Finished(2, 10);
            } else {
                Q_EMIT Finished(1, 10);
            }
        });
    }
    // The filter does not change the result, but it is kept in the log: a filter of 4 is recorded
    // as "GetUpdates 4", so a test can check what was asked for.
    void GetUpdates(qulonglong filter)
    {
        behaviour_.calls.append(QStringLiteral("GetUpdates %1").arg(filter));
        QTimer::singleShot(0, this, [this] {
            QList<std::pair<QString, QString>> updates{
                {QStringLiteral("libexample1;2.1-1;amd64;debian-stable"), QStringLiteral("Example")}};
            // An offer of 2.0 yields the id "tallyworth;2.0;amd64;local". The libexample1 entry is
            // always there, so a client has to pick its own package out by name rather than take
            // any update as its own.
            if (!behaviour_.offer.isEmpty())
                updates.append({QStringLiteral("tallyworth;%1;amd64;local").arg(behaviour_.offer),
                                QStringLiteral("Receipts and bills")});
            if (behaviour_.batched)
                sendPackages(updates);
            else
                for (const auto& [id, summary] : updates)
                    Q_EMIT Package(5, id, summary);
            // Sent last in both forms, after every package has been announced.
            Q_EMIT Finished(1, 10);
        });
    }

Q_SIGNALS:
    void Package(uint info, const QString& package_id, const QString& summary);
    void ErrorCode(uint code, const QString& details);
    void Finished(uint exit, uint runtime);

private:
    // Packages(a(uss)) is sent by hand: the signal's array of structures
    // has no Qt signal form.
    void sendPackages(const QList<std::pair<QString, QString>>& updates)
    {
        QList<UpdateEntry> entries;
        for (const auto& [id, summary] : updates)
            entries.append({5, id, summary});
        // Sent from this transaction's own path and interface, so it reaches clients just as the
        // exported Package signal would.
        QDBusMessage signal = QDBusMessage::createSignal(
            path_, QStringLiteral("org.freedesktop.PackageKit.Transaction"), QStringLiteral("Packages"));
        // Marshalled as a(uss) through the list type that main registers; without that
        // registration the argument could not be sent.
        signal << QVariant::fromValue(entries);
        bus_.send(signal);
    }

    QDBusConnection bus_;
    QString path_;
    Behaviour& behaviour_;
};

class Manager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PackageKit")
    Q_PROPERTY(bool Locked READ locked)

public:
    Manager(QDBusConnection bus, Behaviour& behaviour)
        : bus_(bus)
        , behaviour_(behaviour)
    {}
    // Read from the shared state on each request, so a change made by SetLocked shows up here at
    // once.
    bool locked() const { return behaviour_.locked; }

public Q_SLOTS:
    // Paths count up from "/1", so each transaction has its own. The object is registered before
    // its path is returned, so the client can call it straight away. Transactions belong to the
    // manager and stay until it is destroyed.
    QDBusObjectPath CreateTransaction()
    {
        const QString path = QStringLiteral("/%1").arg(++made_);
        auto* transaction = new Transaction(bus_, path, behaviour_, this);
        bus_.registerObject(path, transaction,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
    Behaviour& behaviour_;
    int made_ = 0;
};

class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.marrowfen.tallyworth.PackageKitStandIn")

public:
    Control(QDBusConnection bus, Behaviour& behaviour)
        : bus_(bus)
        , behaviour_(behaviour)
    {}

public Q_SLOTS:
    // The state changes before the signal goes out, so a client that reads Locked again on hearing
    // it gets the new value. The signal is sent even if the value stays the same.
    void SetLocked(bool locked)
    {
        behaviour_.locked = locked;
        QDBusMessage changed =
            QDBusMessage::createSignal(managerPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("PropertiesChanged"));
        // The standard arguments: the interface that owns the property, which is the manager's and
        // not this object's, then the changed values, then the names of invalidated properties,
        // here none.
        changed << QStringLiteral("org.freedesktop.PackageKit")
                << QVariantMap{{QStringLiteral("Locked"), locked}} << QStringList();
        // QtDBus does not send PropertiesChanged for exported properties by itself, so it is built
        // by hand.
        bus_.send(changed);
    }
    QStringList Calls() const { return behaviour_.calls; }

private:
    QDBusConnection bus_;
    Behaviour& behaviour_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption busOption(QStringLiteral("bus"), QStringLiteral("Bus address."),
                                       QStringLiteral("address"));
    const QCommandLineOption offerOption(QStringLiteral("offer"), QStringLiteral("Version offered."),
                                         QStringLiteral("version"));
    const QCommandLineOption lockedOption(QStringLiteral("locked"), QStringLiteral("Start locked."));
    const QCommandLineOption batchedOption(QStringLiteral("batched"),
                                           QStringLiteral("Updates in one signal."));
    const QCommandLineOption failOption(QStringLiteral("fail-refresh"), QStringLiteral("Refresh fails."),
                                        QStringLiteral("text"));
    parser.addOptions({busOption, offerOption, lockedOption, failOption, batchedOption});
    parser.process(application);

    // Both the entry and its list need registering, before the first Packages signal is sent.
    qDBusRegisterMetaType<UpdateEntry>();
    qDBusRegisterMetaType<QList<UpdateEntry>>();
    Behaviour behaviour;
    // An option that was not given yields an empty string, which Behaviour takes as nothing
    // offered and, below, as no refresh failure.
    behaviour.offer = parser.value(offerOption);
    behaviour.refreshFailure = parser.value(failOption);
    behaviour.locked = parser.isSet(lockedOption);
    behaviour.batched = parser.isSet(batchedOption);

    QDBusConnection bus = QDBusConnection::connectToBus(parser.value(busOption), QStringLiteral("standIn"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "cannot reach the bus\n");
        return 1;
    }
    Manager manager(bus, behaviour);
    Control control(bus, behaviour);
    // The name is taken last, so a client that sees it appear finds both objects already
    // answering. Registering it fails if another process holds it.
    if (!bus.registerObject(managerPath, &manager,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus.registerObject(QStringLiteral("/StandIn"), &control, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.PackageKit"))) {
        std::fprintf(stderr, "cannot take the name\n");
        return 1;
    }
    // Flushed at once because output to a pipe is buffered, and a test waiting for this line would
    // otherwise hang while exec runs.
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "PackageKitStandIn.moc"

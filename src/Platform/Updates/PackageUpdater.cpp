/*
 * Asks PackageKit over the system's message bus whether a newer version of one package is
 * available, without blocking the calling thread. A check runs two transactions in turn, one
 * refreshing the package lists and one listing updates; each is created, listened to, called and
 * left again when its Finished signal comes. The current step and transaction path tell late
 * replies from current ones, and finish ends a check whether it succeeded or failed. Beside this,
 * readState and the bus signals track whether the service is present and unlocked, which together
 * with no check running decides whether a new check may start.
 */
#include "PackageUpdater.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace qb::updates {

namespace {

const QString managerPath = QStringLiteral("/org/freedesktop/PackageKit");
const QString managerInterface = QStringLiteral("org.freedesktop.PackageKit");
const QString transactionInterface = QStringLiteral("org.freedesktop.PackageKit.Transaction");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

// The package manager's words for "no filter" (a bit field with the bit of
// its filter number 1) and for a transaction that ended well.
constexpr quint64 noFilter = quint64(1) << 1;
constexpr uint exitSuccess = 1;
// Newer package managers send the packages found in batches, as an array
// of (info, package id, summary), instead of one Package signal each.
const QString packagesSignature = QStringLiteral("a(uss)");

// Calls `method` and hands its reply to `answer` on this thread.
template <typename Answer>
void callAsync(const QDBusConnection& bus, QObject* context, const QDBusMessage& call, Answer answer)
{
    // The watcher is a child of `context`, so if that object is destroyed first the watcher goes
    // with it and `answer`, which may hold a pointer to the object, is not called. An error reply
    // reaches `answer` too, so each caller has to look at the message type.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, answer = std::move(answer)] {
                         watcher->deleteLater();
                         answer(QDBusPendingReply<>(*watcher).reply());
                     });
}

} // namespace

const QString PackageUpdater::service = QStringLiteral("org.freedesktop.PackageKit");

PackageUpdater::PackageUpdater(const QDBusConnection& bus, const QString& package, QObject* parent)
    : QObject(parent)
    , bus_(bus)
    , package_(package)
{
    // Registered so that checkFinished can carry its argument through a queued connection.
    qRegisterMetaType<UpdateCheck>();
    if (!bus_.isConnected())
        return;
    watcher_ = std::make_unique<QDBusServiceWatcher>(service, bus_, QDBusServiceWatcher::WatchForOwnerChange);
    connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // Until the bus says whether it can start it again.
                if (owner.isEmpty())
                    present_ = false;
                // No Finished signal can come from a service that has gone, so a running check has
                // to be ended here or it would stay open. Setting present_ to false first keeps
                // finish from announcing that a new check is possible.
                if (owner.isEmpty() && step_ != Step::none)
                    finish({UpdateCheck::Outcome::failed, {}, tr("The package manager stopped.")});
                readState();
            });
    bus_.connect(service, managerPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    readState();
}

PackageUpdater::~PackageUpdater()
{
    // Goes first because it takes down the signal connections of a transaction that may still be
    // running; it does nothing when there is none.
    leaveTransaction();
    if (bus_.isConnected())
        bus_.disconnect(service, managerPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

// Works out present_ and locked_ in steps, each started by the reply to the one before: is the
// service's name owned, then either its lock or the list of names the bus can start. canCheck_
// changes only once the last reply is in.
void PackageUpdater::readState()
{
    // Running now, or started by the bus when first called (the package
    // manager quits when it has been idle). Only a running one can be
    // locked: asking one that is not running would start it for nothing.
    callAsync(bus_, this,
              QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("NameHasOwner"))
                  << service,
              [this](const QDBusMessage& owned) {
                  const bool running =
                      owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool();
                  if (running) {
                      // Whether it can check follows once its lock is known.
                      QDBusMessage get = QDBusMessage::createMethodCall(
                          service, managerPath, propertiesInterface, QStringLiteral("Get"));
                      get << managerInterface << QStringLiteral("Locked");
                      callAsync(bus_, this, get, [this](const QDBusMessage& reply) {
                          // The name had an owner, so the service counts as present even if the
                          // lock could not be read; locked_ then keeps its last value.
                          present_ = true;
                          if (reply.type() == QDBusMessage::ReplyMessage)
                              locked_ = reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
                          updateCanCheck();
                      });
                      return;
                  }
                  // Drops a lock remembered from a run of the service that has since ended.
                  locked_ = false;
                  callAsync(bus_, this,
                            QDBusMessage::createMethodCall(busService, busPath, busService,
                                                           QStringLiteral("ListActivatableNames")),
                            [this](const QDBusMessage& names) {
                                present_ = names.type() == QDBusMessage::ReplyMessage &&
                                           names.arguments().value(0).toStringList().contains(service);
                                updateCanCheck();
                            });
              });
}

// The one place that changes canCheck_. It signals only real changes, and stores the new value
// first so that a slot calling checkForUpdates already meets it.
void PackageUpdater::updateCanCheck()
{
    const bool can = present_ && !locked_ && !checking_;
    if (can == canCheck_)
        return;
    canCheck_ = can;
    Q_EMIT canCheckForUpdatesChanged(can);
}

void PackageUpdater::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList& invalidated)
{
    if (interface != managerInterface)
        return;
    // The signal either carries a property's new value or only names the property as out of date;
    // in the second case the value has to be asked for again.
    if (changed.contains(QStringLiteral("Locked"))) {
        locked_ = changed.value(QStringLiteral("Locked")).toBool();
        updateCanCheck();
    } else if (invalidated.contains(QStringLiteral("Locked"))) {
        readState();
    }
}

void PackageUpdater::checkForUpdates()
{
    if (!canCheck_)
        return;
    // Setting this before updateCanCheck turns canCheck_ off, so a second call returns at the top
    // until finish has run. It stays set through both transactions.
    checking_ = true;
    newest_.clear();
    updateCanCheck();
    startTransaction(Step::refreshing);
}

void PackageUpdater::startTransaction(Step step)
{
    step_ = step;
    // Cleared for each transaction, so that a message from the refresh is not reported as the
    // reason the lookup failed.
    error_.clear();
    callAsync(bus_, this,
              QDBusMessage::createMethodCall(service, managerPath, managerInterface,
                                             QStringLiteral("CreateTransaction")),
              [this, step](const QDBusMessage& reply) {
                  // The check may have ended while the reply was under way, for instance because
                  // the service stopped; step_ is then Step::none and the new transaction is not
                  // taken up.
                  if (step_ != step)
                      return;
                  if (reply.type() != QDBusMessage::ReplyMessage) {
                      finish({UpdateCheck::Outcome::failed, {}, reply.errorMessage()});
                      return;
                  }
                  transactionCreated(reply.arguments().value(0).value<QDBusObjectPath>());
              });
}

void PackageUpdater::transactionCreated(const QDBusObjectPath& path)
{
    // A path that is not empty also marks that the signals below are connected; leaveTransaction
    // relies on it to disconnect them.
    transaction_ = path.path();
    // Listening first: the transaction's answers may follow its call at once.
    bus_.connect(service, transaction_, transactionInterface, QStringLiteral("Package"), this,
                 SLOT(transactionPackage(uint, QString, QString)));
    bus_.connect(service, transaction_, transactionInterface, QStringLiteral("Packages"), packagesSignature,
                 this, SLOT(transactionPackages(QDBusMessage)));
    bus_.connect(service, transaction_, transactionInterface, QStringLiteral("ErrorCode"), this,
                 SLOT(transactionError(uint, QString)));
    bus_.connect(service, transaction_, transactionInterface, QStringLiteral("Finished"), this,
                 SLOT(transactionFinished(uint, uint)));
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, transaction_, transactionInterface,
        step_ == Step::refreshing ? QStringLiteral("RefreshCache") : QStringLiteral("GetUpdates"));
    if (step_ == Step::refreshing)
        call << false;
    else
        call << QVariant::fromValue(noFilter);
    // A good reply only means that the call was accepted; the outcome comes with the Finished
    // signal. The path is kept for comparison so that a late error from a transaction already left
    // does not end the one that followed it.
    const QString started = transaction_;
    callAsync(bus_, this, call, [this, started](const QDBusMessage& reply) {
        if (transaction_ == started && reply.type() != QDBusMessage::ReplyMessage)
            finish({UpdateCheck::Outcome::failed, {}, reply.errorMessage()});
    });
}

void PackageUpdater::transactionPackage(uint, const QString& packageId, const QString&)
{
    // "name;version;architecture;source"
    const QStringList parts = packageId.split(u';');
    // For the package "app", the id "app;1.2.0;amd64;main" gives "1.2.0". Packages named during
    // the refresh are passed over, and the first match stays if the package is listed again.
    if (step_ == Step::lookingForUpdates && parts.size() >= 2 && parts[0] == package_ && newest_.isEmpty())
        newest_ = parts[1];
}

void PackageUpdater::transactionPackages(const QDBusMessage& message)
{
    const QDBusArgument packages = message.arguments().value(0).value<QDBusArgument>();
    // Checked before unpacking, since the reads below must follow this layout exactly; a message
    // without such an argument is dropped here as well.
    if (packages.currentSignature() != packagesSignature)
        return;
    packages.beginArray();
    while (!packages.atEnd()) {
        uint info = 0;
        QString packageId;
        QString summary;
        packages.beginStructure();
        packages >> info >> packageId >> summary;
        packages.endStructure();
        transactionPackage(info, packageId, summary);
    }
    packages.endArray();
}

void PackageUpdater::transactionError(uint, const QString& details)
{
    // Only kept for now: transactionFinished reports it if the exit code says that the transaction
    // failed.
    error_ = details;
}

void PackageUpdater::transactionFinished(uint exit, uint)
{
    const Step step = step_;
    // Has to come before the next transaction starts, because transactionCreated overwrites the
    // path that is needed to disconnect from this one.
    leaveTransaction();
    if (exit != exitSuccess) {
        finish({UpdateCheck::Outcome::failed, {}, error_});
        return;
    }
    if (step == Step::refreshing) {
        startTransaction(Step::lookingForUpdates);
        return;
    }
    // The lookup succeeded, so no version noted means that the package was not among the updates
    // listed.
    if (newest_.isEmpty())
        finish({UpdateCheck::Outcome::upToDate, {}, {}});
    else
        finish({UpdateCheck::Outcome::newer, newest_, {}});
}

// May be called twice for one transaction, as when transactionFinished leaves it and finish then
// tries again: the emptied path makes the second call do nothing. Each disconnect has to repeat
// the arguments of its connect in transactionCreated, the signature of Packages included, or the
// connection stays.
void PackageUpdater::leaveTransaction()
{
    if (transaction_.isEmpty())
        return;
    bus_.disconnect(service, transaction_, transactionInterface, QStringLiteral("Package"), this,
                    SLOT(transactionPackage(uint, QString, QString)));
    bus_.disconnect(service, transaction_, transactionInterface, QStringLiteral("Packages"),
                    packagesSignature, this, SLOT(transactionPackages(QDBusMessage)));
    bus_.disconnect(service, transaction_, transactionInterface, QStringLiteral("ErrorCode"), this,
                    SLOT(transactionError(uint, QString)));
    bus_.disconnect(service, transaction_, transactionInterface, QStringLiteral("Finished"), this,
                    SLOT(transactionFinished(uint, uint)));
    transaction_.clear();
}

void PackageUpdater::finish(const UpdateCheck& check)
{
    // All state is put back before checkFinished goes out, so a slot of that signal can start the
    // next check at once if the service is present and unlocked.
    leaveTransaction();
    step_ = Step::none;
    checking_ = false;
    updateCanCheck();
    Q_EMIT checkFinished(check);
}

} // namespace qb::updates

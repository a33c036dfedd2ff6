/*
 * Resolves the symbol names that screens use into icons of the desktop's theme. A request runs
 * from button() or icon() through themeName() to the one static map, and the name found there goes
 * to QIcon::fromTheme. installTheme() prepares the other side: it widens Qt's icon search paths
 * and sets breeze as fallback, and as the theme itself when none is in use. It belongs before the
 * first windows are drawn, since the map's names are breeze's and may not resolve without it.
 */
#include "Symbols.h"

#include "ScreenStyle.h"

#include <QHash>
#include <QStandardPaths>
#include <QToolButton>

namespace qb::ui::Symbols {

namespace {

// The map is built on the first call and shared by later ones; C++ makes that first construction
// thread-safe, and nothing changes the map afterwards. Several symbols may lead to one theme name,
// as "books.vertical" and "books.vertical.fill" both give "folder-library", so a theme name can't
// be turned back into its symbol.
const QHash<QString, QString>& names()
{
    // The groups below only help the reader; a lookup spans the whole list. Search all of it
    // before adding a symbol, because QHash inserts the pairs in order and a key listed twice
    // silently keeps the later value. Each right-hand name should be one that breeze has, since
    // breeze is the fallback when the desktop's theme lacks it.
    static const QHash<QString, QString> map{
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("emblem-checked")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-success")},
        {QStringLiteral("scanner"), QStringLiteral("scanner")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("emblem-error")},
        // The outline glyph is one colour, so a tint keeps its mark.
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("shippingbox.and.arrow.backward"), QStringLiteral("document-import")},
        {QStringLiteral("externaldrive.badge.exclamationmark"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("document-preview")},
        {QStringLiteral("sidebar.right"), QStringLiteral("sidebar-expand-right")},
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("document-import")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("text.viewfinder"), QStringLiteral("document-scan")},
        {QStringLiteral("checkmark.circle.badge.questionmark"), QStringLiteral("question")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("view-calendar-upcoming-events")},
        {QStringLiteral("chart.bar.xaxis"), QStringLiteral("office-chart-bar")},
        {QStringLiteral("lock"), QStringLiteral("object-locked")},
        {QStringLiteral("tray.full"), QStringLiteral("mail-folder-inbox")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        // What's New.
        {QStringLiteral("character.textbox"), QStringLiteral("edit-rename")},
        {QStringLiteral("books.vertical"), QStringLiteral("folder-library")},
        {QStringLiteral("books.vertical.fill"), QStringLiteral("folder-library")},
        {QStringLiteral("arrow.down.doc"), QStringLiteral("document-import")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("view-form")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("edit-undo")},
        // Sidebar rows.
        {QStringLiteral("arrow.uturn.backward.circle"), QStringLiteral("edit-undo")},
        {QStringLiteral("paperclip.badge.ellipsis"), QStringLiteral("mail-attachment")},
        {QStringLiteral("checkmark.shield"), QStringLiteral("security-high")},
        {QStringLiteral("book.closed"), QStringLiteral("x-office-address-book")},
        {QStringLiteral("folder.badge.gearshape"), QStringLiteral("folder-saved-search-symbolic")},
        {QStringLiteral("tag.slash"), QStringLiteral("tag-delete")},
        {QStringLiteral("number"), QStringLiteral("tag")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        // Category symbols. Where the theme has no icon of that very shape,
        // the nearest in meaning stands in (a power sign for the utilities
        // bolt, a book for the graduation cap).
        {QStringLiteral("tag"), QStringLiteral("tag")},
        {QStringLiteral("fuelpump"), QStringLiteral("car")},
        {QStringLiteral("car"), QStringLiteral("car")},
        {QStringLiteral("fork.knife"), QStringLiteral("food")},
        {QStringLiteral("cart"), QStringLiteral("amarok_cart_view")},
        {QStringLiteral("cross.case"), QStringLiteral("cross-shape")},
        {QStringLiteral("bolt"), QStringLiteral("system-shutdown")},
        {QStringLiteral("house"), QStringLiteral("go-home")},
        {QStringLiteral("building.2"), QStringLiteral("view-bank")},
        {QStringLiteral("airplane"), QStringLiteral("network-flightmode-on")},
        {QStringLiteral("briefcase"), QStringLiteral("tools")},
        {QStringLiteral("paperclip"), QStringLiteral("mail-attachment")},
        {QStringLiteral("shippingbox"), QStringLiteral("package-x-generic")},
        {QStringLiteral("megaphone"), QStringLiteral("player-volume")},
        {QStringLiteral("app.badge"), QStringLiteral("view-app-grid-symbolic")},
        {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("run-build-configure")},
        {QStringLiteral("tshirt"), QStringLiteral("user-identity")},
        {QStringLiteral("graduationcap"), QStringLiteral("folder-book")},
        {QStringLiteral("theatermasks"), QStringLiteral("input-gamepad")},
        {QStringLiteral("heart"), QStringLiteral("love")},
        {QStringLiteral("gift"), QStringLiteral("view-calendar-birthday")},
        {QStringLiteral("pawprint"), QStringLiteral("animal")},
        {QStringLiteral("phone"), QStringLiteral("call-start")},
        {QStringLiteral("wifi"), QStringLiteral("network-wireless")},
        {QStringLiteral("tray"), QStringLiteral("mail-folder-inbox")},
        {QStringLiteral("shield.lefthalf.filled"), QStringLiteral("security-medium")},
        // The library window's tool bar and search field. A bookmark stands
        // in for the smart-folder badge, which the theme lacks.
        {QStringLiteral("doc.badge.plus"), QStringLiteral("document-new")},
        {QStringLiteral("list.bullet"), QStringLiteral("view-list-details")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("view-list-icons")},
        {QStringLiteral("calendar"), QStringLiteral("view-calendar")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("view-sort")},
        {QStringLiteral("rectangle.bottomhalf.inset.filled"), QStringLiteral("view-split-top-bottom")},
        {QStringLiteral("sidebar.trailing"), QStringLiteral("view-right-new")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear")},
        {QStringLiteral("checkmark"), QStringLiteral("checkmark")},
        // The bulk editor's staged additions and removals.
        {QStringLiteral("plus.circle"), QStringLiteral("list-add")},
        {QStringLiteral("minus.circle"), QStringLiteral("list-remove")},
        // The receipt list's empty states.
        {QStringLiteral("doc.text.viewfinder"), QStringLiteral("document-scan")},
        // The default symbol of a document type, and a file not drawn.
        {QStringLiteral("doc.text"), QStringLiteral("text-x-generic")},
        {QStringLiteral("doc"), QStringLiteral("application-x-zerosize")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("emblem-ok-symbolic")},
        // The receipt inspector's notices.
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("questionmark.text.page"), QStringLiteral("help-contextual")},
        {QStringLiteral("qrcode"), QStringLiteral("view-barcode-qr")},
        // The attachment window.
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
        {QStringLiteral("minus.magnifyingglass"), QStringLiteral("zoom-out")},
        {QStringLiteral("plus.magnifyingglass"), QStringLiteral("zoom-in")},
        {QStringLiteral("arrow.up.left.and.down.right.magnifyingglass"), QStringLiteral("zoom-fit-best")},
        {QStringLiteral("rotate.left"), QStringLiteral("object-rotate-left")},
        {QStringLiteral("rotate.right"), QStringLiteral("object-rotate-right")},
        {QStringLiteral("crop"), QStringLiteral("transform-crop")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("view-more-symbolic")},
        {QStringLiteral("doc.questionmark"), QStringLiteral("dialog-question")},
        // The settings window's panes and the vocabulary panes' rows.
        {QStringLiteral("gearshape"), QStringLiteral("configure")},
        {QStringLiteral("storefront"), QStringLiteral("view-financial-account-savings")},
        {QStringLiteral("creditcard"), QStringLiteral("wallet-open")},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("document-preview")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent")},
        {QStringLiteral("terminal"), QStringLiteral("utilities-terminal")},
        {QStringLiteral("minus"), QStringLiteral("list-remove")},
        {QStringLiteral("pin.fill"), QStringLiteral("pin")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("handle-sort")},
        {QStringLiteral("square.stack"), QStringLiteral("edit-select-all")},
        {QStringLiteral("sparkles"), QStringLiteral("help-hint")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-export")},
        {QStringLiteral("icloud"), QStringLiteral("folder-cloud")},
        {QStringLiteral("hand.raised"), QStringLiteral("security-high")},
        {QStringLiteral("keyboard"), QStringLiteral("input-keyboard")},
        {QStringLiteral("hand.draw"), QStringLiteral("transform-move")},
        // The folder editor's symbols the lists above lack; the nearest
        // in meaning where the theme has no icon of that shape.
        {QStringLiteral("archivebox"), QStringLiteral("archive-insert")},
        {QStringLiteral("bag"), QStringLiteral("package")},
        {QStringLiteral("dollarsign.circle"), QStringLiteral("format-currency")},
        {QStringLiteral("stethoscope"), QStringLiteral("preferences-desktop-accessibility")},
        {QStringLiteral("pills"), QStringLiteral("draw-halfcircle3")},
        {QStringLiteral("leaf"), QStringLiteral("colors-chromagreen")},
        {QStringLiteral("person"), QStringLiteral("user")},
        {QStringLiteral("star"), QStringLiteral("draw-star")},
        {QStringLiteral("flag"), QStringLiteral("flag")},
        {QStringLiteral("bookmark"), QStringLiteral("bookmarks")},
        {QStringLiteral("sportscourt"), QStringLiteral("games-config-board")},
        {QStringLiteral("slash.circle"), QStringLiteral("edit-none")},
        // And the document types' symbols.
        {QStringLiteral("doc.plaintext"), QStringLiteral("text-plain")},
        {QStringLiteral("receipt"), QStringLiteral("view-financial-list")},
        {QStringLiteral("envelope"), QStringLiteral("mail-message")},
        {QStringLiteral("building.columns"), QStringLiteral("view-bank")},
        {QStringLiteral("shield"), QStringLiteral("security-medium")},
        {QStringLiteral("chevron.up"), QStringLiteral("go-up")},
        {QStringLiteral("chevron.down"), QStringLiteral("go-down")},
        {QStringLiteral("pencil"), QStringLiteral("document-edit")},
        {QStringLiteral("info.circle"), QStringLiteral("help-about")},
        // Stands in for the application's own icon while it has none.
        {QStringLiteral("app.icon"), QStringLiteral("accessories-calculator")},
    };
    return map;
}

} // namespace

// With a parent the button is owned by it; without one the caller owns the button. No click is
// connected here, so that is left to the caller as well. A symbol missing from the map still gives
// a working button with its tooltip and spoken name, but with no picture on it.
QToolButton* button(QStringView symbol, const QString& help, QWidget* parent)
{
    auto* made = new QToolButton(parent);
    made->setAutoRaise(true);
    // The name passes through the map, so callers give a symbol name and not a theme name: "trash"
    // finds "user-trash", while "user-trash" itself is no key and would leave the icon empty.
    made->setIcon(icon(symbol));
    made->setToolTip(ScreenStyle::plainToolTip(help));
    made->setAccessibleName(help);
    return made;
}

// The match is exact and case-sensitive: "lock" gives "object-locked", "Lock" gives an empty
// string. A caller can therefore test for an empty result to learn whether a symbol is known,
// without loading an icon.
QString themeName(QStringView symbol)
{
    // value() returns an empty QString for a missing key and inserts nothing, so unknown symbols
    // don't grow the shared map. The view is copied into a QString because that is the map's key
    // type.
    return names().value(symbol.toString());
}

// Goes from symbol to theme name to icon: "gearshape" becomes "configure", which the current theme
// draws, or the fallback theme if the current one lacks it.
QIcon icon(QStringView symbol)
{
    const QString name = themeName(symbol);
    // An unknown symbol never reaches the theme. A known one can still come back as a null icon
    // when neither the theme in use nor the fallback has that name, so a non-empty themeName()
    // doesn't promise a picture.
    return name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
}

// Works in three steps: search paths, fallback theme, current theme. Each step adds only what is
// absent, so a theme or fallback the desktop has chosen stays in force. A second call changes
// nothing, as the paths are then listed and the names already set.
void installTheme()
{
    // Without a platform theme (the offscreen platform) Qt looks nowhere but
    // its resources: add the system's icon folders, as the desktop's own
    // themes do.
    QStringList paths = QIcon::themeSearchPaths();
    // The standard locations come in order of priority, the user's own data folder before the
    // system's. Appending in that order lets a user's icon folder be searched before the system's,
    // and both after the paths Qt already had. For example, "/usr/local/share" adds
    // "/usr/local/share/icons".
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + QStringLiteral("/icons");
        // Skips a folder Qt already lists, which also keeps repeated calls from lengthening the
        // list.
        if (!paths.contains(icons))
            paths.append(icons);
    }
    // The data locations follow the environment, which may leave out /usr/share; the usual system
    // folder is therefore added by name if the loop didn't find it.
    if (!paths.contains(QStringLiteral("/usr/share/icons")))
        paths.append(QStringLiteral("/usr/share/icons"));
    // This call replaces Qt's whole list, which is why the list was started from the current
    // paths: beginning with an empty one would drop Qt's resource folder and whatever the desktop
    // had set.
    QIcon::setThemeSearchPaths(paths);
    // The names above are the breeze theme's: under a desktop theme that
    // lacks one (most have no cart, bank or savings icon) breeze draws it.
    const QString fallback = QIcon::fallbackThemeName();
    // hicolor is the base theme that icon themes fall back to by convention, and it holds mainly
    // the icons applications install for themselves. Having it as fallback is treated like having
    // none, while any other fallback name is kept.
    if (fallback.isEmpty() || fallback == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    const QString current = QIcon::themeName();
    // The same test decides the theme itself. With "" or "hicolor" breeze draws everything; with a
    // desktop theme of its own that theme stays, and breeze steps in just for the names it lacks,
    // such as "view-bank" for "building.2".
    if (current.isEmpty() || current == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("breeze"));
}

} // namespace qb::ui::Symbols

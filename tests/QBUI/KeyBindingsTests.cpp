/*
 * Checks that no key of a window reaches two commands, under an X11-like and a Windows-like table
 * of standard keys. The tables stand in for the desktop: a lookup reading the current one is
 * passed to KeyBindings::of, so the result does not depend on the machine running the test. For
 * each window a map from key text to command records who owns a key, and a second claim fails with
 * both command numbers.
 */
#include "QBUI/Shared/KeyBindings.h"

#include <QHash>
#include <QMap>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

// The standard keys of the desktops' keyboard schemes as Qt gives them, for
// the keys the commands here take from the desktop.
using Scheme = QHash<QKeySequence::StandardKey, QList<QKeySequence>>;

Scheme x11Scheme()
{
    using K = QKeySequence;
    return {
        {K::Quit, {K(Qt::CTRL | Qt::Key_Q)}},
        {K::Undo, {K(Qt::CTRL | Qt::Key_Z), K(Qt::Key_F14)}},
        {K::Redo, {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}},
        {K::Cut, {K(Qt::CTRL | Qt::Key_X), K(Qt::SHIFT | Qt::Key_Delete), K(Qt::Key_F20)}},
        {K::Copy, {K(Qt::CTRL | Qt::Key_C), K(Qt::CTRL | Qt::Key_Insert), K(Qt::Key_F16)}},
        {K::Paste,
         {K(Qt::CTRL | Qt::Key_V), K(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert), K(Qt::SHIFT | Qt::Key_Insert),
          K(Qt::Key_F18)}},
        {K::Delete, {K(Qt::Key_Delete), K(Qt::CTRL | Qt::Key_D)}},
        {K::SelectAll, {K(Qt::CTRL | Qt::Key_A)}},
        {K::Find, {K(Qt::CTRL | Qt::Key_F)}},
        {K::Close, {K(Qt::CTRL | Qt::Key_W)}},
    };
}

Scheme windowsScheme()
{
    using K = QKeySequence;
    // Starts from the X11 table and replaces whole lists, so Undo, Cut, Copy and the other entries
    // not named below stay as X11 has them.
    Scheme scheme = x11Scheme();
    scheme[K::Redo] = {K(Qt::CTRL | Qt::Key_Y), K(Qt::ALT | Qt::SHIFT | Qt::Key_Backspace),
                       K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)};
    // Without Ctrl+D, which the X11 list has as a second Delete key.
    scheme[K::Delete] = {K(Qt::Key_Delete)};
    scheme[K::Close] = {K(Qt::CTRL | Qt::Key_F4), K(Qt::CTRL | Qt::Key_W)};
    return scheme;
}

// The commands of a library window and those of the attachment viewer,
// each window's keys apart.
QList<KeyBinding> between(KeyBinding first, KeyBinding last)
{
    // Walks the enum's integer values, both ends included, so the declaration order of KeyBinding
    // decides what belongs to a window.
    QList<KeyBinding> bindings;
    for (int binding = int(first); binding <= int(last); ++binding)
        bindings.append(KeyBinding(binding));
    return bindings;
}

TEST(KeyBindingsTest, everyKeyOfAWindowIsBoundToOneCommandInEveryKeyboardScheme)
{
    const struct {
        const char* name;
        Scheme scheme;
    } schemes[] = {{"X11", x11Scheme()}, {"Windows", windowsScheme()}};
    const QList<QList<KeyBinding>> windows{between(KeyBinding::newReceipt, KeyBinding::help),
                                           between(KeyBinding::viewerPrevious, KeyBinding::viewerClose)};
    for (const auto& [name, scheme] : schemes) {
        SCOPED_TRACE(name);
        const KeyBindings::StandardKeys lookup = [&scheme](QKeySequence::StandardKey key) {
            return scheme.value(key);
        };
        for (const QList<KeyBinding>& window : windows) {
            // Made anew per window: the library and the viewer may share a key.
            QMap<QString, int> owner;
            for (const KeyBinding binding : window) {
                for (const QKeySequence& key : KeyBindings::of(binding, lookup)) {
                    const QString text = key.toString();
                    EXPECT_FALSE(owner.contains(text)) << text.toStdString() << " is bound to commands "
                                                       << owner.value(text) << " and " << int(binding);
                    owner.insert(text, int(binding));
                }
            }
        }
        // Under X11 the desktop offers Ctrl+D for Delete as well; it has to go to duplicate alone,
        // leaving deleteSelection just the Delete key.
        EXPECT_EQ(KeyBindings::of(KeyBinding::duplicate, lookup),
                  QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_D)})
            << "Ctrl+D duplicates";
        EXPECT_EQ(KeyBindings::of(KeyBinding::deleteSelection, lookup),
                  QList<QKeySequence>{QKeySequence(Qt::Key_Delete)})
            << "Delete keeps the Delete key";
    }
}

} // namespace
} // namespace qb::ui

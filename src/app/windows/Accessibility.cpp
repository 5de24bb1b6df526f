#include "app/windows/Accessibility.hpp"

#include "app/windows/ClickCatcher.hpp"
#include "app/windows/DeviceView.hpp"
#include "core/gauge/DeviceLogic.hpp"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The application's windows, the popup among them: Qt leaves windows of the popup kind out of
// the tree, and the device's popup is one on most desktops. Click catchers are no one's to
// read.
class AppAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return int(windows().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto all = windows();
        return index >= 0 && index < int(all.size()) ? all[size_t(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto all = windows();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == child) return int(i);
        return -1;
    }

private:
    static std::vector<QAccessibleInterface*> windows() {
        std::vector<QAccessibleInterface*> out;
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (w->type() == Qt::Desktop) continue;
            QObject* root = w->accessibleRoot() ? w->accessibleRoot()->object() : nullptr;
            if (!root || qobject_cast<ClickCatcher*>(root)) continue;
            out.push_back(w->accessibleRoot());
        }
        return out;
    }
};

// A part of the device that is no widget of its own: a child of the device without children.
class DevicePart : public QAccessibleInterface {
public:
    explicit DevicePart(DeviceView* device) : device_(device) {}
    bool isValid() const override { return device_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return device_ ? device_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return device_ ? QAccessible::queryAccessibleInterface(device_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = !device_ || !device_->isVisible();
        return s;
    }

protected:
    QPointer<DeviceView> device_;
};

// One of the device's three keys: a button named for what it does on this screen, pressed as
// the key is.
class KeyAccessible : public DevicePart, public QAccessibleActionInterface {
public:
    KeyAccessible(DeviceView* device, int index) : DevicePart(device), index_(index) {}
    QString text(QAccessible::Text t) const override {
        if (!device_ || t != QAccessible::Name) return {};
        return QString::fromStdString(DeviceLogic::keyNames(device_->look.screen)[size_t(index_)]);
    }
    QRect rect() const override {
        if (!device_) return {};
        const auto keys = device_->keyRects();
        return size_t(index_) < keys.size() ? keys[size_t(index_)] : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                 : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (device_ && name == pressAction()) device_->pressKey(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override {
        static const char* keys[] = {"Left", "Down", "Right"};
        return {keys[index_]};
    }

private:
    int index_;
};

// What the screen shows, in words, as a label inside the device: a screen reader speaks the
// labels of a panel as the panel takes the focus.
class StateAccessible : public DevicePart {
public:
    explicit StateAccessible(DeviceView* device) : DevicePart(device) {}
    QString text(QAccessible::Text t) const override {
        return device_ && (t == QAccessible::Name || t == QAccessible::Value)
                   ? device_->accessibilityValue()
                   : QString();
    }
    QRect rect() const override {
        return device_ ? QRect(device_->mapToGlobal(QPoint(0, 0)), device_->size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State s = DevicePart::state();
        s.readOnly = true;
        return s;
    }
};

// Qt before 6.8 has no announcements, and sends a changed name or description without its
// words, which Orca cannot speak; a change of a focused object's level it does speak, with the
// object's labels: the state. Later Qt announces the state, and a level there would have Orca
// read the keys again on each change.
constexpr bool kLevelTellsChanges = QT_VERSION < QT_VERSION_CHECK(6, 8, 0);

// The device: a group named "Dramwell" whose value is the spoken state, given as its text too
// (what a screen reader reads of an object that is not a control); its keys are its children,
// and so is the mini player's close button. Where a level tells the changes, its level is the
// session's percentage left.
class DeviceAccessible : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleValueInterface {
public:
    explicit DeviceAccessible(DeviceView* v)
        : QAccessibleWidget(v, QAccessible::Grouping, "Dramwell") {
        for (int i = 0; i < 3; ++i) {
            keys_[size_t(i)] = new KeyAccessible(v, i);
            ids_[size_t(i)] = QAccessible::registerAccessibleInterface(keys_[size_t(i)]);
        }
        state_ = new StateAccessible(v);
        stateId_ = QAccessible::registerAccessibleInterface(state_);
    }
    ~DeviceAccessible() override {
        for (const auto id : ids_) QAccessible::deleteAccessibleInterface(id);
        QAccessible::deleteAccessibleInterface(stateId_);
    }
    DeviceView* device() const { return static_cast<DeviceView*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return device()->accessibilityValue();
        if (t == QAccessible::Name) return "Dramwell";
        return QAccessibleWidget::text(t);
    }
    // The children: the state's label, the keys (the compact device has none), then the
    // widgets (the close button).
    int ownCount() const { return device()->look.compact ? 1 : 4; }
    QAccessibleInterface* own(int i) const {
        if (i == 0) return state_;
        return keys_[size_t(i - 1)];
    }
    int childCount() const override { return ownCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int i) const override {
        if (i >= 0 && i < ownCount()) return own(i);
        return QAccessibleWidget::child(i - ownCount());
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        for (int i = 0; i < ownCount(); ++i)
            if (own(i) == c) return i;
        const int w = QAccessibleWidget::indexOfChild(c);
        return w < 0 ? -1 : w + ownCount();
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::ValueInterface && kLevelTellsChanges)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The level: read only; none while no logs were found.
    QVariant currentValue() const override {
        const GaugeState& s = device()->look.state;
        if (s.noData) return {};
        return int(std::round(std::clamp(s.fraction, 0.0, 1.0) * 100));
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; } // a reading, not a control

    // The text: the value, read only, without a caret a user could move.
    QString value() const { return device()->accessibilityValue(); }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString v = value();
        if (end < 0 || end > v.size()) end = int(v.size());
        return start < 0 || start > end ? QString() : v.mid(start, end - start);
    }
    int characterCount() const override { return int(value().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    std::array<KeyAccessible*, 3> keys_{};
    std::array<QAccessible::Id, 3> ids_{};
    StateAccessible* state_ = nullptr;
    QAccessible::Id stateId_ = 0;
};

class CloseAccessible : public QAccessibleWidget {
public:
    explicit CloseAccessible(MiniCloseButton* b)
        : QAccessibleWidget(b, QAccessible::Button, "Close mini player") {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction())
            static_cast<MiniCloseButton*>(widget())->accessibilityPerformPress();
    }
};

QAccessibleInterface* accessibleFor(const QString& cls, QObject* o) {
    if (o == qApp && cls == QLatin1String("QApplication")) return new AppAccessible;
    if (cls == QLatin1String("DeviceView"))
        return new DeviceAccessible(static_cast<DeviceView*>(o));
    if (cls == QLatin1String("MiniCloseButton"))
        return new CloseAccessible(static_cast<MiniCloseButton*>(o));
    return nullptr;
}

} // namespace

namespace Accessibility {

void install() {
    static const bool once = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    (void)once;
}

void announce([[maybe_unused]] QWidget* from, [[maybe_unused]] const QString& text) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (!QAccessible::isActive()) return;
    QAccessibleAnnouncementEvent news(from, text);
    QAccessible::updateAccessibility(&news);
#endif
}

} // namespace Accessibility

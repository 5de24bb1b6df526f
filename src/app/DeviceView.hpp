#pragma once

#include "gfx/Device.hpp"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class Store;

// The drawn handheld device: full size in the popup, compact in the mini player, or off screen
// for previews. Drawing happens in a fixed design space fitted into the widget.
class DeviceView : public QWidget {
    Q_OBJECT
public:
    explicit DeviceView(Store& store, QWidget* parent = nullptr);

    GaugeState state;
    Theme theme = Theme::noir();
    bool compact = false;
    bool externalGlassBody = false;
    Screen screen = Screen::gauge;
    int statsPage = 0;
    int settingsSel = 0;
    double displayFraction = 1.0;
    std::optional<int> pressed;
    std::array<double, 3> btnFlash{0, 0, 0};
    std::function<void()> onPopout;
    std::function<void()> onClose;

    static constexpr int gridW = 120, gridH = 176;

    void update(const GaugeState& s, const Theme& t);
    // The device drawn into an image of this size, one pixel per unit.
    QImage snapshot(QSize size);
    // Lights key n at this strength, as if pressed; n outside the keys lights nothing.
    void previewPress(int n, double strength);
    void setupCompactChrome();

    // What the screens need from the model and the store.
    gfx::StatsData statsData() const;
    std::vector<SettingRow> settingRows() const;

    const gfx::DeviceLayout& layoutInDesign() const { return layout_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    gfx::DeviceLook look() const;
    void render(QImage& img, double w, double h);
    bool blinkOn() const;

    Store& store_;
    gfx::DeviceLayout layout_;
};

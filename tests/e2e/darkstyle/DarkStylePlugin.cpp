// A dark desktop for the scenarios that look at colours: Qt loads this style
// when QT_STYLE_OVERRIDE names it and QT_PLUGIN_PATH leads to it. Fusion,
// with a dark palette, as a dark desktop theme would give.

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStylePlugin>

namespace {

class DarkStyle final : public QProxyStyle {
public:
    DarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // A desktop theme's palette outranks a style's standard one: the style
    // sets it on the application as a dark theme would.
    void polish(QApplication* app) override
    {
        QProxyStyle::polish(app);
        app->setPalette(standardPalette());
    }
    void polish(QPalette& palette) override { palette = standardPalette(); }
    using QProxyStyle::polish;

    QPalette standardPalette() const override
    {
        QPalette p;
        const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230);
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Base, base);
        p.setColor(QPalette::AlternateBase, window);
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::Button, window);
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::ToolTipBase, base);
        p.setColor(QPalette::ToolTipText, text);
        p.setColor(QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Light, QColor(80, 80, 84));
        p.setColor(QPalette::Midlight, QColor(62, 62, 66));
        p.setColor(QPalette::Mid, QColor(100, 100, 104));
        p.setColor(QPalette::Dark, QColor(20, 20, 22));
        p.setColor(QPalette::Shadow, Qt::black);
        p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
        return p;
    }
};

}  // namespace

class DarkStylePlugin final : public QStylePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "dark.json")

public:
    QStyle* create(const QString&) override { return new DarkStyle; }
};

#include "DarkStylePlugin.moc"

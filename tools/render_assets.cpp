// Renders the artwork sources in resources/assets/src (SVG) into the files the program reads:
// PNG icons, the JPEG product logo and the multi-size Windows icon. Run by
// tools/render_assets.sh; the rendered files are committed, so the program never needs this.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

QImage render(const QString& svg, int size) {
    QSvgRenderer r(svg);
    if (!r.isValid()) return {};
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    r.render(&p, QRectF(0, 0, size, size));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// A Windows icon file whose entries are PNG images (read by Windows Vista and later).
bool write_ico(const QString& path, const std::vector<QImage>& images) {
    std::vector<QByteArray> pngs;
    for (const QImage& img : images) {
        QByteArray data;
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        if (!img.save(&buf, "PNG")) return false;
        pngs.push_back(data);
    }
    QByteArray out;
    auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    u16(0);  // reserved
    u16(1);  // type: icon
    u16(static_cast<quint16>(images.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int s = images[i].width();
        out.append(static_cast<char>(s >= 256 ? 0 : s));  // 0 means 256
        out.append(static_cast<char>(s >= 256 ? 0 : s));
        out.append('\0');  // no palette
        out.append('\0');  // reserved
        u16(1);            // colour planes
        u16(32);           // bits per pixel
        u32(static_cast<quint32>(pngs[i].size()));
        u32(offset);
        offset += static_cast<quint32>(pngs[i].size());
    }
    for (const QByteArray& p : pngs) out.append(p);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

struct Icon {
    const char* name;
    int size;  // twice the size shown, so the program's smooth downscale stays crisp
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_assets <resources/assets folder>\n");
        return 2;
    }
    const QDir assets(QString::fromLocal8Bit(argv[1]));
    const QDir src(assets.filePath("src"));
    int failures = 0;
    auto fail = [&failures](const QString& what) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(what));
        ++failures;
    };

    const Icon icons[] = {
        // Sidebar, shown at 28 pixels.
        {"home-main", 56}, {"user", 56}, {"storage", 56}, {"parties", 56}, {"selling", 56}, {"add-to-cart", 56},
        {"expenses-main", 56}, {"bank-main", 56}, {"report-main", 56}, {"data-recovery", 56}, {"aboutUs", 56},
        {"settings", 56},
        // Row actions, shown at 18 pixels; the plus at 16.
        {"pencil", 36}, {"print-svgrepo-com", 36}, {"whatsapp", 36}, {"trash", 36}, {"plus", 32},
        // Drop-down arrows of the style sheet, at 10 pixels and twice that for high-density screens.
        {"chevron-down", 10}, {"chevron-down-disabled", 10}, {"check-white", 12},
        // Window icon photo.
        {"app_icon", 64},
    };
    for (const Icon& i : icons) {
        const QString name = QString::fromLatin1(i.name);
        const QImage img = render(src.filePath(name + ".svg"), i.size);
        if (img.isNull() || !img.save(assets.filePath(name + ".png"), "PNG")) fail(name);
    }

    for (const auto& [name, size] : {std::pair{"chevron-down", 20}, {"chevron-down-disabled", 20}, {"check-white", 24}}) {
        const QString n = QString::fromLatin1(name);
        const QImage img = render(src.filePath(n + ".svg"), size);
        if (img.isNull() || !img.save(assets.filePath(n + "@2x.png"), "PNG")) fail(n + "@2x");
    }

    // The product logo: a square JPEG (no transparency), large enough for the start-up card.
    QImage logo = render(src.filePath("quillmar.svg"), 512);
    if (logo.isNull() || !logo.convertToFormat(QImage::Format_RGB32).save(assets.filePath("quillmar.jpeg"), "JPEG", 92))
        fail("quillmar.jpeg");

    std::vector<QImage> sizes;
    for (int s : {16, 32, 48, 64, 128, 256}) sizes.push_back(render(src.filePath("app_icon.svg"), s));
    if (sizes.front().isNull() || !write_ico(assets.filePath("app.ico"), sizes)) fail("app.ico");

    return failures == 0 ? 0 : 1;
}

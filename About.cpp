#include "About.h"

#include <QKeyEvent>
#include <QScreen>

TAboutBox *AboutBox = nullptr;

namespace {

QFont labelFont(const QStringList &families, int pixelHeight, bool bold = false)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // Laid out for a 96-dpi screen; other screens scale in proportion.
    const double scale = logicalDpiY() / 96.0;
    const auto scaled = [scale](int value) { return qRound(value * scale); };
    for (QWidget *part : findChildren<QWidget *>(Qt::FindDirectChildrenOnly) + Panel1->findChildren<QWidget *>()) {
        const QRect r = part->geometry();
        part->setGeometry(scaled(r.x()), scaled(r.y()), scaled(r.width()), scaled(r.height()));
    }
    setFixedSize(scaled(258), scaled(190));

    const QStringList gothic = {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic")};
    setFont(labelFont(gothic, scaled(12)));
    ProductName->setFont(labelFont({QStringLiteral("Trebuchet MS"), QStringLiteral("DejaVu Sans")}, scaled(27)));
    Version->setFont(labelFont(gothic, scaled(16), true));
    Copyright->setFont(labelFont(gothic, scaled(16)));
    Comments->setFont(labelFont(gothic, scaled(16)));
    for (QLabel *navy : {Version, Comments}) {
        QPalette palette = navy->palette();
        palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
        navy->setPalette(palette);
    }
    // Labels fit their texts; Comments keeps its width and wraps.
    for (QLabel *label : {ProductName, Version, Copyright})
        label->adjustSize();
    Comments->setFixedWidth(Comments->width());
    Comments->adjustSize();
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/assets/clattern.xpm")));
    OKButton->setFocus();
}

TAboutBox::~TAboutBox()
{
    if (AboutBox == this)
        AboutBox = nullptr;
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // Esc does not close the box
        return;
    }
    QDialog::keyPressEvent(event);
}

// Centred on the screen the first time; afterwards where it was last closed.
void TAboutBox::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        m_placed = true;
        const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->geometry();
        const QSize outer = frameGeometry().size();
        move(screen.x() + qMax(0, (screen.width() - outer.width()) / 2),
             screen.y() + qMax(0, (screen.height() - outer.height()) / 2));
    }
    OKButton->setFocus();
    QDialog::showEvent(event);
}

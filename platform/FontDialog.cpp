/*
 * Provides a modal dialog for picking a font family, a point size and a colour, with a sample
 * label that shows the current choice. Every change to the family, size or colour goes through
 * updateSample, so the sample always matches the controls and m_colour. The caller sets the
 * values, runs the dialog and reads fontName, pointSize and colour back.
 */
#include "FontDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

FontDialog::FontDialog(QWidget *parent)
    : QDialog(parent),
      cmboFont(new QFontComboBox(this)),
      txtSize(new QSpinBox(this)),
      cmdColour(new QPushButton(this)),
      lblSample(new QLabel(QStringLiteral("AaBbYyZz"), this)),
      cmdButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(tr("Font"));
    // The spin box itself refuses sizes outside 8 to 72 points.
    txtSize->setRange(kSmallestSize, kLargestSize);
    cmdColour->setText(tr("Choose..."));
    lblSample->setAlignment(Qt::AlignCenter);
    lblSample->setMinimumHeight(80);
    lblSample->setFrameShape(QFrame::StyledPanel);

    auto *form = new QFormLayout;
    form->addRow(tr("&Font:"), cmboFont);
    form->addRow(tr("&Size:"), txtSize);
    form->addRow(tr("&Color:"), cmdColour);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblSample);
    layout->addWidget(cmdButtons);

    // Any edit to the family or size redraws the sample.
    connect(cmboFont, &QFontComboBox::currentFontChanged, this, &FontDialog::updateSample);
    connect(txtSize, &QSpinBox::valueChanged, this, &FontDialog::updateSample);
    connect(cmdColour, &QPushButton::clicked, this, &FontDialog::cmdColour_Click);
    connect(cmdButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(cmdButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Paints the first swatch and the sample in the default black before the dialog is shown.
    setColour(m_colour);
}

QString FontDialog::fontName() const
{
    return cmboFont->currentFont().family();
}

void FontDialog::setFontName(const QString &name)
{
    cmboFont->setCurrentFont(QFont(name));
}

int FontDialog::pointSize() const
{
    return txtSize->value();
}

void FontDialog::setPointSize(int points)
{
    // Out-of-range sizes are clamped to the nearest limit, so 100 becomes 72 and 4 becomes 8.
    txtSize->setValue(qBound(kSmallestSize, points, kLargestSize));
}

void FontDialog::setColour(const QColor &colour)
{
    // An invalid colour falls back to black, so m_colour is always valid.
    m_colour = colour.isValid() ? colour : QColor(Qt::black);
    QPixmap swatch(32, 16);
    swatch.fill(m_colour);
    cmdColour->setIcon(QIcon(swatch));
    cmdColour->setIconSize(swatch.size());
    updateSample();
}

// The colour dialog opens over this one without a loop of its own; the choice
// arrives through its signal.
void FontDialog::cmdColour_Click()
{
    auto *picker = new QColorDialog(m_colour, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // colorSelected is sent only when the choice is accepted, so cancelling the picker leaves the
    // colour as it was.
    connect(picker, &QColorDialog::colorSelected, this, &FontDialog::setColour);
    picker->open();
}

void FontDialog::updateSample()
{
    QFont font = cmboFont->currentFont();
    font.setPointSize(txtSize->value());
    lblSample->setFont(font);
    QPalette palette = lblSample->palette();
    palette.setColor(QPalette::WindowText, m_colour);
    lblSample->setPalette(palette);
}

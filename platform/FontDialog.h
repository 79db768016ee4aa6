#pragma once

#include <QColor>
#include <QDialog>

class QDialogButtonBox;
class QFontComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Choice of a font's name, whole-point size (8 to 72) and colour. Qt's own font
// dialog offers no colour and no size limits; the program keeps no style (bold,
// italic, ...), so none is offered either.
class FontDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSmallestSize = 8;
    static constexpr int kLargestSize = 72;

    explicit FontDialog(QWidget *parent = nullptr);

    QString fontName() const;
    void setFontName(const QString &name);

    // Sizes outside 8 to 72 points are brought to the nearest limit.
    int pointSize() const;
    void setPointSize(int points);

    QColor colour() const { return m_colour; }
    void setColour(const QColor &colour);

    QFontComboBox *cmboFont;
    QSpinBox *txtSize;
    QPushButton *cmdColour;
    QLabel *lblSample;
    QDialogButtonBox *cmdButtons;

private:
    void cmdColour_Click();
    void updateSample();

    QColor m_colour = Qt::black;
};

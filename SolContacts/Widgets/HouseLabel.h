#pragma once
// A short text in the app's own lettering: a picture of the word, found by a
// name made of the face and the text ("h-accounts"), drawn at size / 100 of
// its own size and tinted with the text colour. Without a picture the label
// is the text in bold at the same size.
#include <QLabel>
#include <QSizeF>
#include <QString>
#include <optional>

namespace sol {

enum class HouseFace { wordmark, heading, label };

class HouseLabel : public QLabel
{
    Q_OBJECT

public:
    HouseLabel(const QString& text, HouseFace face, double size, QWidget* parent = nullptr);

    // The face's prefix, "-" and the text lowercased with every run of
    // characters other than ASCII letters and digits made one dash
    // ("Good Friends" in label face: "l-good-friends").
    static QString assetName(const QString& text, HouseFace face);
    // The size of the named lettering picture; found sizes are remembered,
    // missing pictures are looked for again next time.
    static std::optional<QSizeF> imageSize(const QString& name);
    // Where the pictures are looked for (":/lettering" unless set; tests).
    static void setImageFolder(const QString& folder);

    const QString& houseText() const { return m_text; }
    bool showsPicture() const { return m_picture.has_value(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QString m_text;
    HouseFace m_face;
    double m_size;
    std::optional<QSizeF> m_picture;
};

} // namespace sol

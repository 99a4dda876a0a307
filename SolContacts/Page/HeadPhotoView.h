#pragma once
// The round head photo: the face crop of the card's picture when it is
// ready, the thumbnail until then, the initials without either. Crops run
// off the GUI thread 90 ms after they are asked for and are kept, 96 at
// most, for every head photo of the process.
#include <QImage>
#include <QWidget>
#include <optional>

namespace sol {

class HeadPhotoView : public QWidget
{
    Q_OBJECT

public:
    explicit HeadPhotoView(QWidget* parent = nullptr);

    void set(const QString& id, const std::optional<QByteArray>& image, const std::optional<QByteArray>& thumbnail,
             const QString& name);
    const QString& key() const { return m_key; }
    // What is drawn now: null for the initials.
    const QImage& shown() const { return m_image; }

signals:
    void cropShown();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startCrop(QByteArray image, QString cacheKey, QString key);
    void runCrop(QByteArray image, QString cacheKey, QString key);

    QString m_key;
    QString m_name;
    QImage m_image;
};

} // namespace sol

#pragma once
// The picture at full size: decoded off the GUI thread, the previous picture
// kept on screen until the next one is ready; a progress indicator only while
// the first decode runs, and a plain notice when a picture cannot be shown.
#include "SolContactsKit/Sidecar/ContactPhotos.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;

namespace sol {

class FullPhoto : public QWidget
{
    Q_OBJECT

public:
    using Cache = std::function<std::optional<QImage>(const QString& fileName)>;

    explicit FullPhoto(QWidget* parent = nullptr);

    void setItem(const std::optional<PhotoItem>& item, const Cache& cached);
    const QImage& image() const { return m_image; }
    // Which picture the image shows ("" before the first).
    const QString& shownFor() const { return m_shownFor; }
    bool failed() const { return m_failed; }
    bool busy() const;

signals:
    void decoded(const QString& fileName, const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshState();

    std::optional<PhotoItem> m_item;
    QImage m_image;
    QString m_shownFor;
    QString m_decodingFor;
    bool m_failed = false;
    QProgressBar* m_progress;
    QLabel* m_notice;
};

} // namespace sol

#pragma once
// A round button standing for one address: a click asks for it to be opened
// (openRequested); disabled and faint without one. Over a poster it is a
// see-through white plate.
#include <QAbstractButton>
#include <QUrl>
#include <optional>

namespace sol {

class RoundButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Glyph { message, call, video, mail };

    RoundButton(Glyph glyph, const QString& toolTip, int glyphSize, QWidget* parent = nullptr);

    const std::optional<QUrl>& url() const { return m_url; }
    void setUrl(std::optional<QUrl> url);
    void setOnPoster(bool onPoster);
    bool onPoster() const { return m_onPoster; }

signals:
    // A click on a button with an address; whoever placed the button opens it.
    void openRequested(const QUrl& url);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_glyph;
    int m_glyphSize;
    std::optional<QUrl> m_url;
    bool m_onPoster = false;
};

} // namespace sol

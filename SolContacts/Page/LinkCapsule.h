#pragma once
// A capsule naming one linked account; a click opens the service's app when
// the desktop has one for it, else the account's web page.
#include "SolContactsKit/Model/LinkService.h"

#include <QAbstractButton>
#include <optional>

namespace sol {

class LinkCapsule : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LinkCapsule(QWidget* parent = nullptr);

    void configure(const LinkedAccount& link, bool onPoster);
    const std::optional<LinkedAccount>& link() const { return m_link; }
    int fittingWidth() const { return m_fittingWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open();

    std::optional<LinkedAccount> m_link;
    bool m_onPoster = false;
    int m_fittingWidth = 80;
};

} // namespace sol

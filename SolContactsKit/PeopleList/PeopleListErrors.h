#pragma once
// The errors of the people list's writing operations, and what a merge
// leaves behind. Each error's message is what the alert shows.
#include "Platform/Error.h"
#include "SolContactsKit/Model/ContactCircle.h"

#include <QString>
#include <QStringList>
#include <exception>

namespace sol {

// The merge's, the account operations' and the Trash's own checks.
class MergeError : public Error
{
public:
    // noTrashFor…: the work would take cards out of the book (or, for a
    // restore, read the Trash) while the cloud folder that holds the Trash is
    // not available.
    enum class Code { lastAccount, notFound, noTrashForMove, noTrashForMerge, noTrashForDelete, noTrashForRestore };
    explicit MergeError(Code code);
    Code code() const noexcept { return m_code; }
    static QString messageFor(Code code);

private:
    Code m_code;
};

// A circle that would grow past its size limit.
class CircleError : public Error
{
public:
    explicit CircleError(ContactCircle full);
    ContactCircle circle() const noexcept { return m_circle; }

private:
    ContactCircle m_circle;
};

// The step of a multi-step write that failed, and that step's error.
// Its message is "<step>: <underlying message> (<underlying code>)".
class StepError : public Error
{
public:
    StepError(QString step, std::exception_ptr underlying);
    const QString& step() const noexcept { return m_step; }
    std::exception_ptr underlying() const noexcept { return m_underlying; }

private:
    QString m_step;
    std::exception_ptr m_underlying;
};

// What a merge leaves behind.
struct MergeResult
{
    QString id;           // first card of the kept person
    QString solID;        // written onto every kept card
    QStringList absorbed; // the other SolIDs the merged cards carried
    bool operator==(const MergeResult&) const = default;
};

} // namespace sol

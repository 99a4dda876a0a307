#pragma once
// A temporary folder for one test, removed when the test ends.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace sol::test {

class TempDir
{
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // Writes bytes to a file below the folder, creating subfolders as needed.
    QString write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};

// The folder of the shared test data (vCard corpus, LZFSE vectors).
QString testDataPath(const QString& relative);

} // namespace sol::test

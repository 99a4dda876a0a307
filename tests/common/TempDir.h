#pragma once
// A temporary folder for one test, removed when the test ends, the file
// helpers the fixtures use on the folders in it, and the shared test data.
// A file that cannot be written throws std::runtime_error, which fails the
// test; one that cannot be read reads as empty, which the test's own checks
// then catch.
#include <QByteArray>
#include <QMap>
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

// Writes bytes to root/relative, creating subfolders as needed; the path.
QString writeBelow(const QString& root, const QString& relative, const QByteArray& bytes);
// Every file below root (hidden ones and those in subfolders too) with its
// bytes, by its path from root; one that cannot be read holds "?".
QMap<QString, QByteArray> filesBelow(const QString& root);

// The bytes of a file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// The folder of the shared test data (vCard corpus, LZFSE vectors).
QString testDataPath(const QString& relative);
// The bytes of a file of the shared test data, as readFile gives them.
QByteArray testData(const QString& relative);
// A card of the vCard corpus, as readFile gives it.
QByteArray corpusCard(const QString& name);

} // namespace sol::test

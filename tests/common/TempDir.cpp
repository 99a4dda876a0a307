/*
 * Puts the tests' file handling into free functions that take plain paths; TempDir adds the folder
 * it owns and resolves names against it. The readers of shared data build on each other:
 * corpusCard() adds the card folder, testData() finds the data root and readFile() reads.
 */
#include "tests/common/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace sol::test {

TempDir::TempDir()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempDir::write(const QString& relative, const QByteArray& bytes) const
{
    return writeBelow(m_dir.path(), relative, bytes);
}

QByteArray TempDir::read(const QString& relative) const
{
    return readFile(m_dir.filePath(relative));
}

QString writeBelow(const QString& root, const QString& relative, const QByteArray& bytes)
{
    const QString path = QDir(root).filePath(relative);
    // The result is not looked at here: if the folder is missing, opening the file below fails and
    // throws.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Taking fewer bytes than were given counts as a failure too.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

QMap<QString, QByteArray> filesBelow(const QString& root)
{
    QMap<QString, QByteArray> all;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // The "?" sets an unreadable file apart from an empty one, which readFile() does not do.
        all.insert(QDir(root).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return all;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString testDataPath(const QString& relative)
{
#ifdef SOL_TESTDATA_DIR
    return QDir(QStringLiteral(SOL_TESTDATA_DIR)).filePath(relative);
#else
    // Without the macro the path stays relative, so it is resolved against the working directory.
    return relative;
#endif
}

QByteArray testData(const QString& relative)
{
    return readFile(testDataPath(relative));
}

QByteArray corpusCard(const QString& name)
{
    return testData(QStringLiteral("vcard/") + name);
}

} // namespace sol::test

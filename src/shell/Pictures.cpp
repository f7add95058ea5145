/*
 * Serves four pictures, each through a function-local static PictureCache that is built on the
 * function's first call. Get loads only when the resources folder name is non-empty and the file
 * exists. Until a load succeeds, each call repeats the lookup.
 */
#include "Pictures.h"

#include "platform/system/System.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Serves one picture file from the resources folder, reading it until a read succeeds.
class PictureCache {
public:
    explicit PictureCache(const char* fileName) : mFileName(QString::fromLatin1(fileName)) {}

    // Returns a copy of the cached pixmap, or a null pixmap when nothing has been loaded yet.
    QPixmap Get() {
        if (mPicture.isNull()) {
            const QString folder = tq::sys::ResourcesFolder();
            if (!folder.isEmpty()) {
                const QString path = QDir(folder).filePath(mFileName);
                if (QFileInfo(path).isFile())
                    mPicture.load(path);
            }
        }
        return mPicture;
    }

private:
    QString mFileName;
    QPixmap mPicture; // null until a read succeeds
};

} // namespace

QPixmap SourceDB() {
    static PictureCache cache("SourceDB.png");
    return cache.Get();
}

QPixmap DestDB() {
    static PictureCache cache("DestDB.png");
    return cache.Get();
}

QPixmap Migrate() {
    static PictureCache cache("Migrate.png");
    return cache.Get();
}

QPixmap logo64() {
    static PictureCache cache("logo64.png");
    return cache.Get();
}

#pragma once
// The update window: the running and the offered version, the release notes, and the
// download of the offered installer, which is opened (and Tablequay quit) only once the
// download has passed VerifyInstaller.
#include <QDialog>
#include <QString>
#include <memory>

class OKCancelControl;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTemporaryDir;

namespace tq::update {
class HTTPSocket;
struct DownloadResult;
} // namespace tq::update

class VersionInfoWindow : public QDialog {
    Q_OBJECT
public:
    // version: the offered version text; releaseNotes: shown as they are up to 64 KiB, a
    // longer text cut there and ended with an ellipsis; downloadURL: where the installer is
    // fetched from.
    VersionInfoWindow(const QString& version, const QString& releaseNotes,
                      const QString& downloadURL, QWidget* parent = nullptr);
    ~VersionInfoWindow() override;

    QString DownloadURL() const { return mDownloadURL; }
    bool IsDownloading() const;

public slots:
    // Cancel, the cancel key and the close box all end here: a running download is stopped
    // first, so that nothing is opened after the window has gone.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void OKCancelControl1_CancelAction();
    void OKCancelControl1_OKAction();
    void DownloadSocket_ReceiveProgress(qint64 received, qint64 total);
    void DownloadSocket_DownloadComplete(const tq::update::DownloadResult& result);

private:
    void Layout();
    void CreateControls();
    void CreateControls0();
    void CurrentVersionText_Open();
    void AppIcon_Paint();
    QString FullVersion() const;
    void StopDownload();
    // Where the download goes until it has passed VerifyInstaller.
    QString PartialFile() const;

    QString mDownloadURL;
    // This user's own folder for the installer, made at the first Download; removed with
    // the window unless it holds an installer that was verified.
    std::unique_ptr<QTemporaryDir> mDownloadFolder;

    QLabel* InfoLabel = nullptr;
    QPlainTextEdit* ChangesArea = nullptr;
    OKCancelControl* OKCancelControl1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* CurrentVersionText = nullptr;
    QLabel* NewVersionText = nullptr;
    QWidget* AppIcon = nullptr;
    tq::update::HTTPSocket* DownloadSocket = nullptr;
    QProgressBar* DownloadProgress = nullptr;
    QLabel* DownloadLabel = nullptr;
};

/*
 * Shows one QImage in a scroll area and saves it to disk. The view owns m_bitmap, and ImagePane
 * only paints through a pointer to it. BitmapChanged must follow every change to the bitmap or to
 * stretching, because it resizes the pane and asks for a repaint. Commands go through OnCommand to
 * SaveImage and SetStretchToFit. WriteImageFile encodes with OpenCV and writes through QSaveFile.
 */
#include "auxviews/ImageScrollView.h"

#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "platform/CommandIds.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

namespace dravvel {

// Qt skips clearing the background, so paintEvent fills the whole rectangle itself.
ImagePane::ImagePane(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void ImagePane::SetImage(const QImage* image, bool stretch)
{
    // The pane does not own the image. It only reads it when painting.
    m_image = image;
    m_stretch = stretch;
    update();
}

void ImagePane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_image || m_image->isNull()) return;
    if (m_stretch) painter.drawImage(rect(), *m_image);
    else painter.drawImage(QPoint(0, 0), *m_image);
}

// The pane starts without a parent; setWidget below makes the scroll area its owner.
ImageScrollView::ImageScrollView(QWidget* parent) : QScrollArea(parent), m_pane(new ImagePane)
{
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(m_pane);
    // At this point the bitmap is null, so the pane starts at 1 by 1.
    BitmapChanged();
}

void ImageScrollView::SetStretchToFit(bool on)
{
    m_stretch = on;
    BitmapChanged();
}

void ImageScrollView::BitmapChanged()
{
    // Stretched, the pane follows the window (a scroll size of 1 by 1: no scroll bars);
    // otherwise it is the bitmap's size.
    setWidgetResizable(m_stretch);
    // When stretching, the pane is left to the scroll area, which sizes it to the viewport because
    // of the resizable setting above.
    if (!m_stretch) m_pane->resize(m_bitmap.isNull() ? QSize(1, 1) : m_bitmap.size());
    m_pane->SetImage(&m_bitmap, m_stretch);
}

QString ImageScrollView::AskSavePath(const QString& title, const QString& extension, const QString& filter)
{
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.title = title;
    request.defaultExtension = extension;
    request.fileName = "*." + extension;
    request.filter = filter;
    request.mustExist = false;
    QString path = AskFileName(request, this);
    // A typed "scene" becomes "scene.bmp", while "scene.png" is kept as it is.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += "." + extension;
    return path;
}

void ImageScrollView::ShowSaveError()
{
    ShowMessageBox("Error Saving File", "Error", MessageButtons::Ok, MessageIcon::Error, this);
}

bool ImageScrollView::SaveImage()
{
    if (m_bitmap.isNull()) {
        ShowSaveError();
        return false;
    }
    // The filter uses '|'-separated pairs of label and pattern, ending in "||", as AskFileName's
    // request takes it.
    const QString path =
        AskSavePath("Save Image", "bmp", "Bitmap Files (*.bmp)|*.bmp|PNG Files (*.png)|*.png|All Files (*.*)|*.*||");
    if (path.isEmpty()) return false;
    if (!WriteImageFile(m_bitmap, path)) {
        ShowSaveError();
        return false;
    }
    return true;
}

bool ImageScrollView::OnCommand(unsigned id)
{
    switch (id) {
    case ID_FIELDIMAGE_SAVE_IMAGE:
        // The command counts as handled even when the save fails or is cancelled; SaveImage
        // reports its own errors.
        SaveImage();
        return true;
    case ID_FIELDIMAGE_STRETCH_TO_FIT:
        SetStretchToFit(!m_stretch);
        return true;
    default:
        return false;
    }
}

bool ImageScrollView::OnUpdateCommandUI(unsigned id, CommandUIState& state)
{
    switch (id) {
    case ID_FIELDIMAGE_SAVE_IMAGE:
        // The command stays enabled without a bitmap, and SaveImage then shows the error.
        return true;
    case ID_FIELDIMAGE_STRETCH_TO_FIT:
        state.SetCheck(m_stretch);
        return true;
    default:
        return false;
    }
}

bool WriteImageFile(const QImage& image, const QString& path)
{
    if (image.isNull()) return false;
    // RGB888 stores bytes as R, G, B, whatever format the source image had.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat mat(rgb.height(), rgb.width(), CV_8UC3);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* from = rgb.constScanLine(y);
        auto* to = mat.ptr<uchar>(y);
        for (int x = 0; x < rgb.width(); ++x) {
            // Bytes are swapped to B, G, R, the channel order OpenCV's encoders expect for a
            // three-channel Mat.
            to[3 * x + 0] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x + 0];
        }
    }
    std::vector<uchar> bytes;
    try {
        // The extension picks the encoder: ".png" gives PNG, ".bmp" gives BMP.
        const std::string extension = "." + QFileInfo(path).suffix().toStdString();
        if (!cv::imencode(extension, mat, bytes)) return false;
    } catch (const cv::Exception&) {
        // An extension no encoder takes.
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so any earlier
    // return leaves an existing file unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace dravvel

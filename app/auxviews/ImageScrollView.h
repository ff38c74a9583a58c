// The scrolling picture both auxiliary views are: a 32-bit bitmap drawn at its size in the
// top-left corner, with scroll bars when it is larger than the window, or stretched over the
// whole window ("Stretch To Fit", which makes the scroll size 1 by 1). "Save Image" writes the
// bitmap as a three-channel image under a name from a save dialog.
#pragma once
#include <QImage>
#include <QScrollArea>

#include "platform/CommandTarget.h"

namespace dravvel {

// Paints the view's bitmap; the scroll area's only widget.
class ImagePane : public QWidget {
    Q_OBJECT
public:
    explicit ImagePane(QWidget* parent = nullptr);
    void SetImage(const QImage* image, bool stretch);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* m_image = nullptr;
    bool m_stretch = false;
};

class ImageScrollView : public QScrollArea, public CommandTarget {
    Q_OBJECT
public:
    explicit ImageScrollView(QWidget* parent = nullptr);

    const QImage& GetBitmap() const { return m_bitmap; }
    bool IsStretchToFit() const { return m_stretch; }
    void SetStretchToFit(bool on);
    ImagePane* GetPane() const { return m_pane; }

    // Asks for a file name (default extension "bmp") and writes the bitmap. No bitmap, or a
    // write that fails, shows "Error Saving File" titled "Error"; Cancel writes nothing.
    // True when a file was written.
    bool SaveImage();

    // "Save Image" and "Stretch To Fit"; derived views add theirs.
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommandUI(unsigned id, CommandUIState& state) override;

protected:
    // The bitmap changed (size or pixels): sizes the scroll area and repaints.
    void BitmapChanged();
    // A name from the save dialog (default name "*.<extension>"; a name typed without an
    // extension gets it), or empty on Cancel.
    QString AskSavePath(const QString& title, const QString& extension, const QString& filter);
    // "Error Saving File", titled "Error".
    void ShowSaveError();
    QImage m_bitmap;

private:
    ImagePane* m_pane;
    bool m_stretch = false;
};

// Writes an image as a three-channel (BGR) OpenCV image in the format the path's extension
// names, atomically. False (file untouched) for an empty image, an unknown extension or a
// failed write.
bool WriteImageFile(const QImage& image, const QString& path);

}  // namespace dravvel

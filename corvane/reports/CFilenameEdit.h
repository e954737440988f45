#pragma once

#include <string>

#include <QLineEdit>

// A read-only path field: shows the path shortened in the middle to fit its
// width, the full path in its tool tip, and gives the full path back.
class CFilenameEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CFilenameEdit(QWidget* parent = nullptr);

    // path is Windows-1252.
    void SetPath(const std::string& path);
    const std::string& GetPath() const { return m_Path; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowShortened();

    std::string m_Path;
};

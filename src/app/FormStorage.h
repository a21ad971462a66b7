#pragma once
// The settings and placement storage of a window: writes the window's
// placement and its stored properties ("Component.Property") into a key of
// TJvAppRegistryStorage, and reads them back.
//
// Its three handlers wrap the form's own: FormShow restores at the first
// showing and then runs OnFormShow; FormCloseQuery runs OnFormCloseQuery and
// then saves; FormDestroy saves when neither a save nor a close has tried
// since the last restore, and then runs OnFormDestroy. The form calls them from its showEvent and
// closeEvent, and FormDestroy first thing in its destructor. Later
// showings (returns from the tray) restore nothing, so what the user changed
// meanwhile stays.
//
// Stored properties are handled by their type: a QStringList is a subkey
// "Component_Property" with "Count" and "Item0".."ItemN-1"; a bool is the
// text "TRUE"/"FALSE"; an int a whole number; anything else a text.

#include "SettingsStore.h"

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TJvFormStorage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString AppStoragePath READ AppStoragePath WRITE SetAppStoragePath)
    Q_PROPERTY(QStringList StoredProps READ StoredProps WRITE SetStoredProps)
public:
    // Owned by `form`.
    explicit TJvFormStorage(QWidget* form, const QString& name = QString());

    TJvAppRegistryStorage* AppStorage() const { return m_appStorage; }
    void SetAppStorage(TJvAppRegistryStorage* storage) { m_appStorage = storage; }
    QString AppStoragePath() const { return m_appStoragePath; }
    // A path that would lead the settings file out of the configuration
    // folder is refused, as the store refuses such a root.
    void SetAppStoragePath(const QString& path)
    {
        if (!m_appStorage || m_appStorage->KeepsToTheConfigFolder(path))
            m_appStoragePath = path;
    }
    QStringList StoredProps() const { return m_storedProps; }
    void SetStoredProps(const QStringList& props) { m_storedProps = props; }

    // Writes "FormVersion", the placement and the stored properties.
    // ERegistryError when the store cannot be written; the saved flag is then
    // left clear.
    void SaveFormPlacement();
    // Reads the placement and then each stored property by itself, dropping
    // the failure of any one property. ERegistryError when the store cannot
    // be read at all.
    void RestoreFormPlacement();

    // Whether a save succeeded since the last restore.
    bool Saved() const { return m_saved; }

    // --- the form's own handlers, called from the storage's --------------
    std::function<void()> OnFormShow;
    std::function<void(bool& canClose)> OnFormCloseQuery;
    std::function<void()> OnFormDestroy;

    // --- window-system glue, set by the form -----------------------------
    // Whether the application counts as minimised (its window minimised or
    // hidden in the tray): the saved show state is then 2. Default: the form
    // is minimised or not visible.
    std::function<bool()> IsApplicationMinimized;
    // Run from the event loop after a restore found a minimised state.
    // Default: minimise the form.
    std::function<void()> MinimizeApplication;
    // Shows a failure of a save or restore that the storage's handlers catch
    // (the standard error box). Default: ShowException.
    std::function<void(const Exception&)> ShowError;

    // --- the storage's handlers ------------------------------------------
    // Show: restore (at the first showing only), then OnFormShow.
    void FormShow();
    // Close query: OnFormCloseQuery, then, when the close is allowed, save;
    // a failed save goes to ShowError and the close goes on. Exceptions of
    // OnFormCloseQuery pass to the caller (and nothing is saved). Returns
    // whether the form may close.
    bool FormCloseQuery();
    // Destroy: save when no save was tried since the last restore (the
    // program ends otherwise than by a close), then OnFormDestroy. A close
    // whose save failed has reported it: it is not tried and reported again.
    void FormDestroy();

    // Value names of the placement for a screen size: "NormPos(1024x768)".
    static QString WithScreenSize(const QString& name, QSize screen);

private:
    QString KeyPath() const;
    std::unique_ptr<TRegistryKey> OpenKey() const;
    int ShowCmdForSave() const;
    void RestorePlacement(TRegistryKey& key);
    struct StoredProperty {
        QObject* Component;
        QMetaProperty Property;
        QString ValueName;
    };
    std::optional<StoredProperty> FindStoredProperty(const QString& entry) const;
    void SaveProperty(TRegistryKey& key, const QString& entry);
    void RestoreProperty(TRegistryKey& key, const QString& entry);
    void PostMinimize();
    void Report(const Exception& e);

    QPointer<QWidget> m_form;
    QPointer<TJvAppRegistryStorage> m_appStorage;
    QString m_appStoragePath;
    QStringList m_storedProps;
    bool m_saved = false;
    // A close tried the save since the last restore, whatever came of it.
    bool m_closeSaveTried = false;
    bool m_shownOnce = false;
    bool m_minimizePending = false;
    // The show state at the last allowed close, while the form stays closed.
    std::optional<int> m_showCmdAtClose;
};

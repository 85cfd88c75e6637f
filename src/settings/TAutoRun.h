// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>
#include <memory>

// Which start-up list of the system the entry goes into.
enum class TRunType { rtRun, rtRunOnce, rtRunOnceEx, rtRunServices, rtRunServicesOnce };

// The key below HKEY_LOCAL_MACHINE of each list ("Software\Microsoft\Windows\CurrentVersion\Run", ...).
QString RunKeyPath(TRunType type);

// Where autostart entries live: named values holding a program path.
class AutoRunStore
{
public:
    virtual ~AutoRunStore() = default;
    virtual bool exists(const QString& name) const = 0;
    // false when the system refuses the write.
    virtual bool write(const QString& name, const QString& programPath) = 0;
    virtual bool remove(const QString& name) = 0;
};

// The desktop's autostart directory: one "<name>.desktop" file whose Exec is the program.
class XdgAutostartStore : public AutoRunStore
{
public:
    // dir: empty for the user's autostart directory ($XDG_CONFIG_HOME/autostart).
    explicit XdgAutostartStore(const QString& dir = QString());
    QString path(const QString& name) const;
    bool exists(const QString& name) const override;
    bool write(const QString& name, const QString& programPath) override;
    bool remove(const QString& name) override;

private:
    QString m_dir;
};

// A Run key of the registry (machine-wide; writes need rights).
class RegistryRunStore : public AutoRunStore
{
public:
    explicit RegistryRunStore(TRunType type);
    bool exists(const QString& name) const override;
    bool write(const QString& name, const QString& programPath) override;
    bool remove(const QString& name) override;

private:
    QString m_key;
};

// The system's store for the list; nullptr where the system has no such list.
std::unique_ptr<AutoRunStore> SystemAutoRunStore(TRunType type);

// An Exec value of a desktop entry that starts exactly this program file.
QString DesktopExecValue(const QString& programPath);

// Keeps an autostart entry named AppItemName in step with a check box. The entry holds the
// full path of the program file. An entry that exists is never overwritten, so one that names
// another path stays as it is.
class TAutoRun
{
public:
    // store: where entries go (nullptr: the system's for the run type, chosen at each use);
    // programPath: the program file (empty: the running executable).
    explicit TAutoRun(std::unique_ptr<AutoRunStore> store = {}, const QString& programPath = QString());
    // Registers when AutoRegister is still on (it is off once a check box is attached).
    ~TAutoRun();

    QString AppItemName;
    TRunType RunType = TRunType::rtRun;
    bool autoRegister() const { return m_autoRegister; }
    // Ignored while a check box is attached.
    void setAutoRegister(bool on);

    // The box: setChecked shows a state without asking back. Attaching turns AutoRegister off.
    void attachCheckBox(std::function<void(bool)> setChecked);
    // The attached box is gone.
    void detachCheckBox();
    bool hasCheckBox() const { return bool(m_setChecked); }

    // Writes the entry unless the name is empty or an entry exists; ticks the box on success.
    bool Register();
    // Removes an existing entry; clears the box on success.
    bool Unregister();
    // Every change of the box's state, by the user or the program.
    void CheckBoxChanged(bool checked);
    // After the properties are set: an attached box shows whether the entry exists.
    void Loaded();

private:
    AutoRunStore* store();

    std::unique_ptr<AutoRunStore> m_store;
    std::unique_ptr<AutoRunStore> m_systemStore;
    TRunType m_systemStoreType = TRunType::rtRun;
    QString m_programPath;
    bool m_autoRegister = true;
    std::function<void(bool)> m_setChecked;
};

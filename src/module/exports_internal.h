// What the four exports do, without the system-dependent part of exporting them (when
// the load steps run, how errors reach the host): exports_posix.cpp and
// exports_win32.cpp export these.
#pragma once

namespace module {

// Load steps, in order: the session object, the two search dialogs, the short date
// pattern. No database work happens here.
void CarregaBiblioteca();
// DBSyncXE: stores the settings (8-bit text, KEY=value lines) in the main connection and
// opens it.
void SincronizaConexao(const char* settings);
// SetEmpresa: sets the company of the database session.
void MudaEmpresa(double empresa);
// Ex_F_Alcadas_Compra: creates and shows a rule-set list window.
void AbreAlcadas(bool modal);
// LibExit: destroys the module-wide instances and the user-interface components.
void LiberaBiblioteca();

// Makes sure someone can present the module's windows (interface_qt.cpp attaches the Qt
// renderer, interface_win32.cpp the Win32 one, unless a user interface is already
// attached). Raises sys::Exception when the windows cannot be shown.
void GaranteInterface();
// Releases what GaranteInterface made.
void LiberaInterface();

}  // namespace module

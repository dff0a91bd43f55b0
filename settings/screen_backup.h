#pragma once
// Backup and import of the screen configuration: SysSetup and every screen's
// SetPIng<N>, copied byte for byte to a folder the user chooses, and back.
// An import also erases the imported screens' area work files, which were
// made for the old layout; the caller then restarts the program so the
// imported table is what it loads.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/prompter.h"
#include "platform/work_folder.h"

inline constexpr char kBackupTitle[] = "提示";
inline constexpr char kImportQuestionTitle[] = "提醒";
inline constexpr char kImportQuestion[] =
    "确定要导入以前的显示屏参数吗？操作成功后\r已编辑的数据信息将丢失！";
inline constexpr char kBackupDone[] = "备份数据成功！";
inline constexpr char kImportDone[] = "导入数据成功，系统设置变化，将重新启动本软件!";
// The program folder is where the originals are: backing up into it or
// importing from it would copy files onto themselves and erase work files
// for nothing.
inline constexpr char kBackupIsProgramFolder[] = "备份目录不能是程序所在的目录！";
inline constexpr char kImportIsProgramFolder[] = "导入目录不能是程序所在的目录！";

// A transfer that ends during the import would write its old record into
// the imported SysSetup, so the import waits for the transfer to end.
inline constexpr char kImportWhileSending[] = "正在发送数据，请等发送结束后再导入屏参！";

enum class ImportOutcome { Cancelled, Failed, Imported };

// Where the folder dialog starts: the user's home folder, the place a
// backup survives a reinstall of the program.
std::string BackupStartFolder();

// TFrm_Main.BackupScreenParams: the folder is chosen through the prompter
// (cancel ends silently); SysSetup and SetPIng1..SetPIng<lastScreenIndex+1>
// are copied into it, and every failure is a message that ends the command.
// True when the backup was made.
bool BackupScreenParams(const WorkFolder& program, std::int32_t lastScreenIndex, Prompter& prompter);

// TFrm_Main.ImportScreenParams, without the restart: the folder is chosen,
// and its SysSetup and every SetPIng it names are read and checked before
// anything in the program folder changes. Imported: the files are in place,
// the area files of the imported screens are erased and the success message
// was shown; the caller ends the program without writing its table and
// starts it again. An area file that cannot be erased throws IoError, with
// nothing in the program folder changed.
ImportOutcome ImportScreenParams(const WorkFolder& program, Prompter& prompter);

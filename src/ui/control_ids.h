// Identifiers of the dialog templates and their controls.
#pragma once

namespace tandrix {

// Templates and icons.
inline constexpr int kMainDialogTemplate = 1006;
inline constexpr int kAboutDialogTemplate = 1025;
inline constexpr int kPromptDialogTemplate = 1601;
inline constexpr int kProgramIcon = 500;
inline constexpr int kAboutIcon = 501;
inline constexpr int kDocumentIcon = 502;

// Main window (template 1006).
inline constexpr int GoButton = 1;
// 2 is Win32's IDCANCEL, which a dialog also receives for Escape, so a new number here would cut
// that key off.
inline constexpr int CloseButton = 2;
inline constexpr int HelpButton = 3;
inline constexpr int AboutButton = 1000;
inline constexpr int ChooseInputButton = 1001;
inline constexpr int InputPathEdit = 1002;
inline constexpr int BrowseOutputButton = 1003;
inline constexpr int OutputDirEdit = 1004;
inline constexpr int DescriptionEdit = 1005;
// Equal to kMainDialogTemplate without a clash: templates and controls are looked up separately.
inline constexpr int StringKeyRadio = 1006;
inline constexpr int FileKeyRadio = 1007;
inline constexpr int ChooseKeyFileButton = 1008;
inline constexpr int XorModeRadio = 1009;
inline constexpr int ClassicModeRadio = 1010;
inline constexpr int KeyBytesEdit = 1011;
// The mode radios 1009 and 1010 lie between this and the other key radios, so HandleDroppedPath
// sets the three one by one, not as a range.
inline constexpr int DriveKeyRadio = 1012;
inline constexpr int KeyDriveCombo = 1013;
inline constexpr int KeyRingCombo = 1014;
inline constexpr int KeyStringEdit = 1015;
inline constexpr int UseDescriptionCheck = 1016;
inline constexpr int KeyFileEdit = 1018;
inline constexpr int SaveKeyNameCheck = 1019;
inline constexpr int RefreshDrivesButton = 1020;
// Takes turns with HelpButton; OnJobTimer sets it to jobProgress less 100, so 150 shows as 50.
inline constexpr int ProgressBar = 1021;
inline constexpr int AnalyseButton = 1030;
inline constexpr int KeyStoreButton = 1031;
inline constexpr int CreateKeyButton = 1032;
inline constexpr int DesktopDirButton = 1033;
inline constexpr int SameDirButton = 1034;
inline constexpr int AddNameButton = 1035;
inline constexpr int kOnTopToggleCommand = 5000;

// Prompt box (template 1601).
inline constexpr int PromptButton1 = 1;
// Control numbers need be unique only within one dialog; ShowPrompt's callers test for 2 as the
// second choice.
inline constexpr int PromptButton2 = 2;
inline constexpr int PromptTextEdit = 1601;

}  // namespace tandrix

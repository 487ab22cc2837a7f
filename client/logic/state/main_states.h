#pragma once
// The Main machine and its states, declared so that each group of states can live in a file of
// its own and refer to the others. Names follow the state tree:
//
//   State_
//     Disconnected [OfflineRecordingOff | OfflineRecordingOn] [OfflinePlayOff | OfflinePlayOn]
//     Connected
//       DataSyncing { DataSyncTimeoutDetect }
//       Active [SelfLineNotUsing | SelfLineUsing | LineIncoming] [FlashDialHandler_]
//
// main_root.h defines the states down to Active; each region state has its own header
// (main_self_use.h, main_line_use.h, main_line_incoming.h, main_flash.h), and main_regions.h
// includes them all for the code that enters Active or moves between its regions.

namespace Logic::StateImpl::Main {

// The machine.
class State;

// Root and connection.
struct State_;
struct Disconnected;
struct OfflineRecordingOff;
struct OfflineRecordingOn;
struct OfflinePlayOff;
struct OfflinePlayOn;
struct Connected;
struct DataSyncing;
struct DataSyncTimeoutDetect;
struct Active;

// Self use.
struct SelfLineNotUsing;
struct SelfIdle;
struct LineIdle;
struct ParallelLineUsing;
struct MusicModeOff;
struct MusicModeOn;
struct SelfUsing;

// Handset arbitration inside self use.
struct SelfUsingHandsetReleased;
struct DontWantHandsetUsing;
struct WantHandsetUsingForSelfRecording;
struct WantHandsetUsingForSoundCardMode;
struct SelfUsingHandsetGot;
struct SelfUsingWithLineNoIncoming;
struct SelfUsingWithLineIncoming;

// Self capture and playback.
struct SelfCaptureOff;
struct SelfCaptureOn;
struct SelfCapureUnused;
struct HandsetSelfRecordingOn;
struct HandsetSoundCardModeOn;
struct SelfPlaybackOff;
struct SelfPlaybackOn;
struct SelfPlayOff;
struct SelfPlayOn;

// Line use.
struct SelfLineUsing;
struct Dialing;
struct WaitingInput;
struct WaitingFirstInput;
struct WaitingNextInput;
struct WaitingDialerFinish;
struct Listening;
struct LineRecordOff;
struct LineRecordOn;
struct LinePlayOff;
struct LinePlayOn;
struct PeerLost;

// Incoming line and automatic answering.
struct LineIncoming;
struct WaitingNumber;
struct IncomingConfirmed;
struct GoingToAutoAnswering;
struct WaitingHookOffForMemo;
struct WaitingHookOffForVipModeFakeBusy;
struct AutoAnswering;
struct MemoHandling;
struct MemoGreeting;
struct MemoRecording;
struct MemoRecordingEnd;
struct VipModeFakeBusyPlaying;

// Flash handling.
struct FlashDialHandler_;
struct NoFlash;
struct Flashing;
struct WaitingFlashLineIdle;
struct WaitingFlashLineUse;

}  // namespace Logic::StateImpl::Main

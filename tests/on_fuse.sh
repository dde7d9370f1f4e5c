#!/usr/bin/env bash
# Runs the output-safety cases with their scratch directories on a FUSE file
# system that has no unnamed files (O_TMPFILE is refused there), so the tool
# takes its named-temporary path:
#
#   on_fuse.sh bindfs|fusefat WORK_DIR CLI_TESTS FAULT_TESTS SAFETY_TESTS
#
# bindfs mirrors a directory and keeps modes, links, FIFOs and renames as the
# disk below has them. fusefat serves a FAT image: no modes (every file reads
# 0700, fchmod fails with ENOSYS), no links, no FIFOs; only the cases it can
# express run there. Mounting needs root, /dev/fuse and the tool: without
# them the test is skipped (exit 77) and says why. The build hands over the
# tools it found (BORVEN_BINDFS, BORVEN_FUSEFAT, BORVEN_MKFS_VFAT) and, in
# BORVEN_FUSE_SKIP, why they are missing; run by hand, they are looked up on
# PATH.
set -uo pipefail

kind=$1 work=$2 cli_tests=$3 fault_tests=$4 safety_tests=$5
bindfs=${BORVEN_BINDFS-bindfs} fusefat=${BORVEN_FUSEFAT-fusefat}
mkfs_vfat=${BORVEN_MKFS_VFAT-mkfs.vfat}
skipped=77

skip() {
  echo "SKIPPED: $kind mount: $*"
  exit "$skipped"
}

# The cases, by gtest name. Each name must match a case, so a renamed one
# shows instead of silently dropping out.
cli_cases=(
  CliTest.TooFewArgumentsPrintUsageAndTouchNothing
  CliTest.ClutsOfEveryShapeRoundTrip # replaces its output again and again
  CliTest.MissingInputOrADirectoryIsNotFoundAndTheOutputIsLeftAlone
  CliTest.UnopenableOutputIsReportedAndNothingIsCreated
  CliTest.EmptyOutputPathIsRefusedBeforeReading
)
safety_cases=(
  OutputSafetyTest.DescriptorsThatAreNotFilesGetTheText
  OutputSafetyTest.DescriptorNotOpenForWritingIsRefusedAtOnce
  OutputSafetyTest.FailureMidwayOnStandardOutputKeepsTheOrder
  OutputSafetyTest.OldFileIsNeverOpenedForWriting
  OutputSafetyTest.FileSizeLimitFailsTheRunWithItsMessage
  TracedTest.SignalWhilePublishingCannotTurnSuccessIntoFailure
  OutputSafetyTest.LongPathsAreWrittenOrRefusedAtOnce
  # fusefat stores no ACL nor attribute: the run must succeed all the same.
  OutputSafetyTest.ReplacedFileKeepsItsAclAndExtendedAttributes
  # fusefat gives zeros for a file just written, read back: the quiet step
  # compares the text as it goes out instead.
  OutputSafetyTest.QuietStepLeavesAnUnchangedHeaderAsItIs
)
fault_cases=()
left_out=(
  "NamedTemporaryTest.*: mounts a bindfs of its own"
)
case $kind in
bindfs)
  cli_cases+=(
    CliTest.DevicesAreWrittenDirectly
    CliTest.RejectedInputLeavesTheOutputPathAsItWas
    CliTest.EveryCutBeforeTheLastEntryFailsAndLaterCutsSucceed
    CliTest.WithoutWritePermissionTheOutputIsRefused
    CliTest.ReplacedFileKeepsItsModeAndNewFileFollowsTheUmask
    CliTest.SymbolicLinkStaysALinkAndItsTargetGetsTheText
    CliTest.FifoIsWrittenDirectly
    CliTest.SameFileUnderAnyNameIsRefusedUntouched
    CliTest.NonAsciiFileNamesAndLabelAreKept
    CliTest.OutputThatIsATimIsRefusedAndKept
  )
  fault_cases+=(
    FaultTest.KilledMidwayLeavesTheOldOutputAndNoTemporary
    FaultTest.QuietStepKilledMidwayLeavesTheOldOutputAndNoTemporary
    FaultTest.QuietStepStatusIsTheHeadersUnderSignalsAtRandomMoments
    # Skips itself here: SIGKILL is only promised to leave nothing where
    # the file system holds unnamed files.
    FaultTest.SigkillMidwayLeavesTheOldOutputAndNoTemporary
  )
  # Every case of these two groups.
  safety_cases=(OutputSafetyTest.\* TracedTest.\* OrdinaryUserTest.\*)
  tools=("$bindfs")
  ;;
fusefat)
  left_out+=(
    "CliTest.RejectedInputLeavesTheOutputPathAsItWas, CliTest.EveryCutBeforeTheLastEntryFailsAndLaterCutsSucceed: they write the input again, shorter, and fusefat ignores O_TRUNC (the old tail stays; the second also hangs fusefat in unlink)"
    "CliTest.WithoutWritePermissionTheOutputIsRefused, CliTest.ReplacedFileKeepsItsModeAndNewFileFollowsTheUmask: FAT stores no modes (fchmod fails with ENOSYS)"
    "CliTest.SymbolicLinkStaysALinkAndItsTargetGetsTheText, CliTest.DevicesAreWrittenDirectly (a link to /dev/full): no symbolic links (ENOSYS)"
    "CliTest.SameFileUnderAnyNameIsRefusedUntouched: no hard links (EPERM) nor symbolic ones"
    "CliTest.FifoIsWrittenDirectly and the FaultTest kill cases (their input is a FIFO in the scratch directory): no FIFOs (mkfifo fails with EIO)"
    "CliTest.NonAsciiFileNamesAndLabelAreKept: fusefat refuses to create those names"
    "CliTest.OutputThatIsATimIsRefusedAndKept: it writes old files of different lengths over one another, and fusefat ignores O_TRUNC"
    "OutputSafetyTest.OwnDescriptorsAreWrittenInPlace, OutputSafetyTest.LinkChainThatCannotBeFollowedIsRefusedUntouched, TracedTest.LinkThatCannotBeReadIsNeverReplaced: no symbolic links"
    "OutputSafetyTest.LinkRetargetedDuringTheRunStaysALink, OutputSafetyTest.ReadersThatGoAwayAreWriteFailuresOnlyForTheOutput, OutputSafetyTest.SignalsTheCallerIgnoresStayIgnored: no FIFOs"
    "OutputSafetyTest.AsRootAReplacedFileKeepsOwnerGroupAndMode, TracedTest.ModeThatCannotBeKeptFailsTheRunAtOnce, OrdinaryUserTest.*: no owners and no modes (chown and chmod fail)"
    "OutputSafetyTest.DescriptorOfADeletedOrLongNamedFileIsWrittenInPlace, OutputSafetyTest.OrdinaryPathStaysOrdinaryWhenStdoutIsThatFile: fusefat loses what is written to a file that is open while it is deleted or replaced (its .fuse_hidden rename breaks the file)"
  )
  tools=("$fusefat" "$mkfs_vfat")
  ;;
*)
  echo "unknown file system: $kind" >&2
  exit 2
  ;;
esac

[ "$(id -u)" -eq 0 ] || skip "mounting FUSE file systems for other users needs root"
[ -c /dev/fuse ] || skip "no /dev/fuse"
[ -z "${BORVEN_FUSE_SKIP:-}" ] || skip "$BORVEN_FUSE_SKIP"
for tool in "${tools[@]}"; do
  [ -n "$tool" ] && command -v "$tool" >/dev/null || skip "${tool:-a tool} is not installed"
done

mnt=$work/mnt
daemon=
unmount() {
  if mountpoint -q "$mnt"; then
    umount "$mnt" 2>/dev/null || umount -l "$mnt"
  fi
  # A FUSE daemon that hangs would keep the tests' requests waiting.
  if [ -n "$daemon" ] && kill -0 "$daemon" 2>/dev/null; then
    kill "$daemon" 2>/dev/null
    sleep 1
    kill -9 "$daemon" 2>/dev/null
  fi
  [ -z "$daemon" ] || wait "$daemon" 2>/dev/null
  daemon=
}
# Left over from a run that was killed.
if mountpoint -q "$mnt" 2>/dev/null; then umount -l "$mnt"; fi
rm -rf "$work"
mkdir -p "$mnt"
trap unmount EXIT

# The daemons stay in the foreground, so their process is ours to end.
case $kind in
bindfs)
  mkdir "$work/below"
  "$bindfs" -f "$work/below" "$mnt" >"$work/daemon.log" 2>&1 &
  ;;
fusefat)
  truncate -s 16M "$work/fat.img"
  "$mkfs_vfat" "$work/fat.img" >/dev/null || skip "mkfs.vfat failed"
  # fusefat prints its view of the volume on standard output.
  "$fusefat" -f -o rw+ "$work/fat.img" "$mnt" >"$work/daemon.log" 2>&1 &
  ;;
esac
daemon=$!
for _ in $(seq 100); do
  mountpoint -q "$mnt" && break
  kill -0 "$daemon" 2>/dev/null || break
  sleep 0.1
done
mountpoint -q "$mnt" || skip "cannot mount here: $(tail -n 3 "$work/daemon.log")"
fs_type=$(stat -f -c %T "$mnt")
case $fs_type in
fuse*) ;;
*)
  echo "$mnt is $fs_type, not FUSE" >&2
  exit 1
  ;;
esac
if command -v python3 >/dev/null &&
  python3 -c 'import os, sys; os.open(sys.argv[1], os.O_TMPFILE | os.O_WRONLY, 0o600)' "$mnt" 2>/dev/null; then
  echo "note: $mnt takes unnamed files after all"
fi

# A scratch directory anywhere but on the mount would fail at once: TMPDIR,
# the fixture's fallback, names a file.
touch "$work/not-a-directory"
export BORVEN_TEST_SCRATCH=$mnt TMPDIR=$work/not-a-directory

status=0
total_run=0
# Runs the named cases of one test program on the mount.
run_cases() {
  local program=$1 filter name listed log summary ran skips
  shift
  [ $# -gt 0 ] || return 0
  for name in "$@"; do
    listed=$("$program" --gtest_list_tests --gtest_filter="$name" | grep -c '^  ')
    if [ "$listed" -eq 0 ]; then
      echo "no case is named $name" >&2
      status=1
    fi
  done
  filter=$(
    IFS=:
    echo "$*"
  )
  log=$work/$(basename "$program").log
  timeout -k 10 600 "$program" --gtest_filter="$filter" >"$log" 2>&1 || status=1
  cat "$log"
  summary=$(grep -E '^\[==========\] [0-9]+ tests? from .* ran' "$log")
  ran=$(echo "$summary" | awk '{print $2}')
  skips=$(grep -E '^\[  SKIPPED \] [0-9]+ tests?, listed below' "$log" | awk '{print $4}')
  ran=${ran:-0} skips=${skips:-0}
  echo "on $kind ($fs_type at $mnt): $(basename "$program") ran $ran cases, $skips of them skipped"
  total_run=$((total_run + ran - skips))
}
run_cases "$cli_tests" "${cli_cases[@]}"
run_cases "$fault_tests" "${fault_cases[@]}"
run_cases "$safety_tests" "${safety_cases[@]}"

for reason in "${left_out[@]}"; do
  echo "left out on $kind: $reason"
done
if [ "$total_run" -eq 0 ]; then
  echo "no case ran on $kind" >&2
  status=1
fi
exit "$status"

# Runs, natively on Windows, the tests that the Linux build compiled, against
# the release's own Quorvel.exe and quorvel_bench.exe: each test in a process
# of its own, as ctest runs them under Wine, with its result read from
# GoogleTest's XML. Writes one row a test (passed, skipped with its reason, or
# failed) to the job's summary and exits 1 if any failed.
#
#   windows-tests.ps1 -Tests FOLDER -Release FOLDER [-Results FOLDER]
#
# Tests holds the test programs and the program's test builds (build/ of the
# Linux job); Release holds dist/. The release's files must match its
# SHA256SUMS; they are copied beside the tests, which start every program from
# their own folder.
param(
    [Parameter(Mandatory)] [string] $Tests,
    [Parameter(Mandatory)] [string] $Release,
    [string] $Results = "test-results"
)
$ErrorActionPreference = "Stop"
Set-StrictMode -Version Latest

$Tests = (Resolve-Path $Tests).Path
$Release = (Resolve-Path $Release).Path
# As ctest's timeout for each test.
$TimeoutSeconds = 120
$rows = [System.Collections.Generic.List[object]]::new()
function Add-Row([string] $name, [string] $result, [string] $reason) {
    $rows.Add([pscustomobject]@{ Name = $name; Result = $result; Reason = $reason })
}

# The release's bytes, as its SHA256SUMS names them.
foreach ($line in Get-Content (Join-Path $Release "SHA256SUMS")) {
    $hash, $file = $line -split "\s+\*?", 2
    $actual = (Get-FileHash (Join-Path $Release $file) -Algorithm SHA256).Hash
    if ($actual -ne $hash) { throw "$file is not the released file: $actual, SHA256SUMS says $hash" }
    Copy-Item (Join-Path $Release $file) $Tests -Force
    Write-Output "$file`: $actual, as released"
}

# The tests place their windows on a screen of the size that the Wine runs
# use; the runner's desktop starts smaller.
try { Set-DisplayResolution -Width 1280 -Height 1024 -Force } catch { Write-Output "screen size left as it is: $_" }

Add-Type -Namespace Quorvel -Name Desktop -MemberDefinition @'
[DllImport("user32.dll", SetLastError = true)]
public static extern System.IntPtr OpenInputDesktop(uint flags, bool inherit, uint access);
[DllImport("user32.dll")]
public static extern bool CloseDesktop(System.IntPtr desktop);
[DllImport("user32.dll")]
public static extern int GetSystemMetrics(int index);
'@
# Why the desktop tests cannot run here, or null where they can: they send
# input and read windows on the desktop that takes the user's input.
function Get-DesktopObstacle {
    if ([System.Diagnostics.Process]::GetCurrentProcess().SessionId -eq 0) {
        return "the tests run in session 0, the services' session, which has no user's desktop"
    }
    $desktop = [Quorvel.Desktop]::OpenInputDesktop(0, $false, 1)
    if ($desktop -eq [System.IntPtr]::Zero) {
        $err = [System.Runtime.InteropServices.Marshal]::GetLastWin32Error()
        return "no desktop of this session takes input (OpenInputDesktop failed with error $err; a locked screen does this)"
    }
    [void][Quorvel.Desktop]::CloseDesktop($desktop)
    return $null
}
$obstacle = Get-DesktopObstacle
Write-Output ("screen: {0} x {1}; desktop: {2}" -f [Quorvel.Desktop]::GetSystemMetrics(0),
              [Quorvel.Desktop]::GetSystemMetrics(1), $(if ($obstacle) { $obstacle } else { "takes input" }))

function Get-TestNames([string] $exe) {
    $suite = $null
    foreach ($line in & $exe --gtest_list_tests) {
        $name = ($line -replace "\s+#.*$", "")
        if ($name -match "^\S") { $suite = $name.Trim() }
        elseif ($name.Trim()) { "$suite$($name.Trim())" }
    }
}

function Invoke-Test([string] $exe, [string] $name, [string] $xml) {
    $process = Start-Process -FilePath $exe -WorkingDirectory $Tests -NoNewWindow -PassThru `
        -ArgumentList "--gtest_filter=$name", "--gtest_output=xml:$xml" `
        -RedirectStandardOutput "$xml.out" -RedirectStandardError "$xml.err"
    $null = $process.Handle  # without it, the exit code of a process started so reads as null
    if (-not $process.WaitForExit($TimeoutSeconds * 1000)) {
        $process.Kill($true)
        return Add-Row $name "failed" "did not end within $TimeoutSeconds s"
    }
    if (-not (Test-Path $xml)) {
        return Add-Row $name "failed" ("ended with exit code 0x{0:X8} and no result" -f $process.ExitCode)
    }
    $case = ([xml](Get-Content $xml -Raw)).SelectSingleNode("//testcase")
    if (-not $case) { return Add-Row $name "failed" "its result names no test" }
    $failure = $case.SelectSingleNode("failure")
    $skipped = $case.SelectSingleNode("skipped")
    if ($failure) { Add-Row $name "failed" $failure.GetAttribute("message") }
    elseif ($skipped) { Add-Row $name "skipped" $skipped.GetAttribute("message") }
    elseif ($case.GetAttribute("result") -eq "skipped") { Add-Row $name "skipped" "" }
    elseif ($process.ExitCode -ne 0) { Add-Row $name "failed" "passed, but exited with $($process.ExitCode)" }
    else { Add-Row $name "passed" "" }
}

New-Item -ItemType Directory -Force $Results | Out-Null
$Results = (Resolve-Path $Results).Path
# The program's logic with fakes runs on any desktop; the others drive it.
foreach ($program in "quorvel_unit_tests", "quorvel_desktop_tests", "quorvel_e2e_tests", "quorvel_startup_tests") {
    $exe = Join-Path $Tests "$program.exe"
    foreach ($name in Get-TestNames $exe) {
        if ($program -ne "quorvel_unit_tests" -and $obstacle) { Add-Row $name "skipped" $obstacle; continue }
        Invoke-Test $exe $name (Join-Path $Results (($name -replace "[^\w.-]", "_") + ".xml"))
    }
}

# The ctest rows that are not GoogleTest's: the benchmark's few jumps, as it
# runs for a player; the others set Wine's screen and fonts.
if ($obstacle) {
    Add-Row "Benchmark.RunsWithSendInputAloneAsOnWindows" "skipped" $obstacle
} else {
    $bench = Start-Process -FilePath (Join-Path $Tests "quorvel_bench.exe") -ArgumentList "3", "no-x", "quick" `
        -WorkingDirectory $Tests -NoNewWindow -PassThru -RedirectStandardOutput (Join-Path $Results "bench.out")
    $null = $bench.Handle
    if (-not $bench.WaitForExit(600 * 1000)) { $bench.Kill($true); Add-Row "Benchmark.RunsWithSendInputAloneAsOnWindows" "failed" "did not end within 600 s" }
    elseif ($bench.ExitCode -ne 0) { Add-Row "Benchmark.RunsWithSendInputAloneAsOnWindows" "failed" "exit code $($bench.ExitCode)" }
    else { Add-Row "Benchmark.RunsWithSendInputAloneAsOnWindows" "passed" "" }
    Copy-Item (Join-Path $Tests "quorvel-bench-report.txt"), (Join-Path $Tests "quorvel-bench.md") $Results -ErrorAction SilentlyContinue
}
foreach ($name in "Scaling.EveryLabelShowsItsWholeText", "Benchmark.JudgesHoldsByTheScreensPixels") {
    Add-Row $name "skipped" "Wine's alone: its runner sets Wine's screen scale and fonts"
}

$passed = @($rows | Where-Object Result -eq "passed").Count
$skipped = @($rows | Where-Object Result -eq "skipped").Count
$failed = @($rows | Where-Object Result -eq "failed").Count
$summary = @("| test | result | why |", "|---|---|---|")
$summary += $rows | ForEach-Object { "| $($_.Name) | $($_.Result) | $(($_.Reason -replace '\r?\n', ' ' -replace '\|', '\|')) |" }
$summary += "", "$passed passed, $failed failed, $skipped skipped"
$summary | Write-Output
if ($env:GITHUB_STEP_SUMMARY) { $summary | Out-File $env:GITHUB_STEP_SUMMARY -Append -Encoding utf8 }
if ($failed -gt 0) { exit 1 }

#!/bin/bash
# Shows geotest-report as a teacher sees it on a laptop's 1366x768 screen: 30
# generated results files (a retake, unfinished pupils, class names typed three
# ways) in a temporary folder, the program started on that folder under Xvfb
# with openbox at its own default size, and a PNG of each tab: OUT.png (the
# pupils and the summary), OUT-items.png (the item analysis), OUT-charts.png.
#
#   tests/report/screenshot.sh [OUT.png [WxHxD [Xvfb options...]]]
#       (default build/report-screenshot.png on 1366x768x24; a display number such as :5 among the
#       options takes that display rather than a free one)
#
# The program is $GEOTEST_REPORT, else build/geotest-report.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-build/report-screenshot.png}
screen=${2:-1366x768x24}
bin=${GEOTEST_REPORT:-build/geotest-report}
if [[ ! -x $bin ]]; then
    echo "screenshot.sh: $bin not found; build it or set GEOTEST_REPORT" >&2
    exit 1
fi
for tool in xdotool import compare python3; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done
mkdir -p "$(dirname "$out")"

work=$(mktemp -d)
app_pid=""
source "$here/../common/xsession.sh"
cleanup() {
    if [[ -n $app_pid ]]; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    xsession_stop
    rm -rf "$work"
}
trap cleanup EXIT

# wait_for SECONDS COMMAND...: retry the command until it succeeds or time is up.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# 30 pupils of two classes, the same every run.
source "$here/fixtures/results_file.sh"
mkdir -p "$work/results" "$work/home"
names=(Алексей Мария Иван Ольга Дмитрий Анна Сергей Елена Павел Наталья
       Никита Дарья Артём Софья Кирилл Полина Максим Вера Егор Алиса
       Роман Ксения Глеб Юлия Тимур Варвара Фёдор Ева Лев Милана)
surnames=(Иванов Смирнова Кузнецов Попова Васильев Петрова Соколов Михайлова Новиков Фёдорова
          Морозов Волкова Алексеев Лебедева Семёнов Егорова Павлов Козлова Степанов Николаева
          Орлов Андреева Макаров Захарова Никитин Зайцева Соловьёв Борисова Яковлев Григорьева)
RANDOM=2024
for ((i = 0; i < 30; i++)); do
    class=9А
    ((i % 2)) && class=9Б
    ((i == 3)) && class="9 а"
    ((i == 5)) && class=9A
    # Harder tasks towards the end, and a few pupils who are stronger.
    skill=$((45 + RANDOM % 50))
    tasks="" correct=0
    for ((t = 1; t <= 25; t++)); do
        roll=$((RANDOM % 100))
        if ((roll < skill - t)); then tasks+=R; ((correct += 1))
        elif ((roll < skill + 15)); then tasks+=W
        else tasks+=N; fi
    done
    if ((correct >= 22)); then mark=5; elif ((correct >= 15)); then mark=4
    elif ((correct >= 9)); then mark=3; elif ((correct >= 5)); then mark=2; else mark=1; fi
    # RANDOM outside $(...): a subshell would draw from a new seed.
    minutes=$((8 + RANDOM % 30)) secs=$((RANDOM % 60))
    printf -v time '%d:%02d' "$minutes" "$secs"
    if ((i == 7 || i == 20)); then time="" mark=0; fi
    results_file "$work/results/${names[i]}_${surnames[i]}_-_$class.txt" \
        "${names[i]}" "${surnames[i]}" "$class" "$time" "$tasks" "$mark"
done
printf 'не результат\r\n' > "$work/results/черновик.txt"
# A retake of the first pupil, written later.
results_file "$work/results/${names[0]}_${surnames[0]}_-_9А.1.txt" "${names[0]}" "${surnames[0]}" 9А 12:40 \
    RRRRRRRRRRRRRRRRRRWWNNRRR 4
touch -d '+1 minute' "$work/results/${names[0]}_${surnames[0]}_-_9А.1.txt"

# A virtual screen with a window manager, both up before the program starts.
xsession_start --screen "$screen" --logs "$work" -- "${@:3}" || exit 1

HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LANG=ru_RU.UTF-8 \
    "$bin" "$work/results" >"$work/app.log" 2>&1 &
app_pid=$!

if ! window=$(timeout 30 xdotool search --sync --onlyvisible --class geotest-report | head -n1) \
    || [[ -z $window ]]; then
    echo "screenshot.sh: the window did not appear" >&2
    cat "$work/app.log" >&2
    exit 1
fi

# Take pictures until two in a row are the same: the window has settled.
settled() {
    import -window root "$work/now.png"
    if [[ -f $work/last.png ]] && [[ $(compare -metric AE "$work/last.png" "$work/now.png" null: 2>&1) == 0 ]]; then
        return 0
    fi
    mv "$work/now.png" "$work/last.png"
    return 1
}
shoot() {
    rm -f "$work/last.png"
    wait_for 30 settled || { echo "screenshot.sh: the window kept changing" >&2; exit 1; }
    cp "$work/now.png" "$1"
}
shoot "$out"
# The other tabs, clicked where the tab bar puts them below the menu and the tool bar.
xdotool mousemove --window "$window" 140 72 click 1
shoot "${out%.png}-items.png"
xdotool mousemove --window "$window" 252 72 click 1
shoot "${out%.png}-charts.png"

kill -0 "$app_pid" 2>/dev/null || { echo "screenshot.sh: the program ended early" >&2; cat "$work/app.log" >&2; exit 1; }
echo "screenshot: $out ${out%.png}-items.png ${out%.png}-charts.png"

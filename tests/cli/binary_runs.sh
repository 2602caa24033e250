#!/bin/sh
# Runs the built previsions-cli on the month files of fixtures/ and checks
# what it writes on each stream and its exit status, as a script calling it
# would see them. Usage: binary_runs.sh PROGRAM FIXTURES CASE
set -u
cli=$1
fixtures=$2
case=$3
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# run ARGS...: runs the program, keeping its streams in $work/out and
# $work/err and its exit status in $status.
run() {
    "$cli" "$@" >"$work/out" 2>"$work/err"
    status=$?
}

# run_in LOCALE ARGS...: the same under the locale settings LOCALE.
run_in() {
    locale=$1
    shift
    env LC_ALL="$locale" "$cli" "$@" >"$work/out" 2>"$work/err"
    status=$?
}

# same FILE TEXT: FILE holds exactly TEXT (printf escapes, "\n" for a line end).
same() {
    printf "$2" >"$work/expected"
    if ! cmp -s "$work/expected" "$1"; then
        fail "$(basename "$1") differs from what was expected:"
        diff -u "$work/expected" "$1" >&2
    fi
}

status_is() {
    [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

record1='1:12:80:5:12,5:18:7,5:1so:1fa:2pn:2,5'
record2='2:10:75:4:11:16,5:-2:2oo:2mo:3co:0'

case $case in
record)
    run --dir "$fixtures" --decimal-separator , month=mars sky=co direction=nord speed=fa load next next
    same "$work/out" "$record1\n3;4;1\n$record2\n3;4;1\n"
    same "$work/err" ""
    status_is 0
    ;;
forecast)
    run --dir "$fixtures" --decimal-separator , month=juin direction=nord load forecast
    same "$work/err" ""
    status_is 0
    speed=$(sed -n 2p "$work/out")
    [ "$speed" = "Vent faible" ] || [ "$speed" = "Vent modéré" ] || fail "unexpected speed line: $speed"
    sed 2d "$work/out" >"$work/report"
    same "$work/report" "direction du vent : nord-est :=: confiance 0,85\nEtat du ciel : peu nuageux :=: confiance 0,89\nsuivant\nT° min(c) 4,5: T° max(c) 15\nMoyennes mensuelles : t° min(c) 1,5: t° max(c) 5: pluie(mm hauteur) 3\n"
    ;;
replay-error)
    run --dir "$fixtures" --decimal-separator , month=avril load month=mars load next
    same "$work/out" "$record1\n0;0;0\n"
    same "$work/err" "Impossible de trouver le fichier spécifié.\n"
    status_is 1
    # Both streams into one file, which the C library buffers fully: the
    # lines keep the order of the actions only if every action flushes.
    "$cli" --dir "$fixtures" --decimal-separator , month=mars load next month=avril load next >"$work/both" 2>&1
    status=$?
    same "$work/both" "$record1\n0;0;0\nImpossible de trouver le fichier spécifié.\n$record1\n0;0;0\n"
    status_is 1
    # Output that cannot be written is a failure too.
    if [ -w /dev/full ]; then
        "$cli" --dir "$fixtures" month=mars load next >/dev/full 2>"$work/err"
        status=$?
        status_is 1
        grep -q "sortie standard" "$work/err" || fail "no message for the failed write: $(cat "$work/err")"
    fi
    ;;
usage)
    for arguments in "--bogus next" "next jump" "next month=13" "next direction=est-nord" "--seed x next"; do
        # shellcheck disable=SC2086 # the words are meant to be split
        run --dir "$fixtures" $arguments
        status_is 2
        same "$work/out" ""
        [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$arguments: not one line on the error stream"
        named=${arguments#next }
        named=${named%% *}
        grep -qF -- "$named" "$work/err" || fail "$arguments: the message does not name $named: $(cat "$work/err")"
    done
    run --help
    status_is 0
    grep -q "Exemple" "$work/out" || fail "--help shows no example"
    run --version
    status_is 0
    grep -q "^previsions-cli [0-9]" "$work/out" || fail "--version shows no version"
    ;;
seed)
    run --dir "$fixtures" --seed 2024 month=juin direction=nord load forecast
    mv "$work/out" "$work/first"
    run --dir "$fixtures" --seed 2024 month=juin direction=nord load forecast
    cmp -s "$work/first" "$work/out" || fail "the same seed gave another forecast: $(cat "$work/first" "$work/out")"
    status_is 0
    ;;
locale)
    # The separator comes from the user's locale settings unless it is given.
    run_in fr_FR.UTF-8 --dir "$fixtures" month=mars load next
    same "$work/out" "$record1\n0;0;0\n"
    run_in C --dir "$fixtures" month=mars load next
    same "$work/out" "1:12:80:5:12.5:18:7.5:1so:1fa:2pn:2.5\n0;0;0\n"
    run_in C --dir "$fixtures" --decimal-separator , month=mars load next
    same "$work/out" "$record1\n0;0;0\n"
    ;;
import)
    # A station file of three days of January 2024, its last month, made
    # into month files that the replay then reads as the window would.
    station="$work/etmgeg_999.txt"
    {
        printf 'BRON: test\r\n# STN,YYYYMMDD,DDVEC,   FG,   TG,   TN,   TX,   SQ,   RH,   NG,   UG\r\n\r\n'
        for day in 01 02 03; do
            printf '  999,202401%s,  225,   42,   76,   51,   94,   -1,  158,    8,   86\r\n' "$day"
        done
    } >"$station"
    run import "$station" --out "$work/lelystad"
    status_is 0
    same "$work/err" ""
    same "$work/out" "« $station » : station 999, 3 jours, du 01/01/2024 au 03/01/2024.\n1 fichier de mois écrit dans « $work/lelystad » (2024).\n"
    run --dir "$work/lelystad/2024" --decimal-separator , month=janvier load next
    same "$work/out" "1:15:86:8:7,6:9,4:5,1:1so:2mo:4tc:15,8\n0;0;0\n"
    status_is 0
    # Again: the file is what the import writes, so it is left alone.
    run import "$station" --out "$work/lelystad"
    status_is 0
    same "$work/out" "« $station » : station 999, 3 jours, du 01/01/2024 au 03/01/2024.\nAucun fichier de mois écrit dans « $work/lelystad » (2024) ; 1 déjà à jour.\n"
    # Changed by hand: nothing is written, one line says so.
    printf '4 1 1 1 1.0 1.0 1.0 so fa so 0.0 0.0\n' >>"$work/lelystad/2024/janvier.dbf"
    run import "$station" --out "$work/lelystad"
    status_is 2
    same "$work/out" ""
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line on the error stream: $(cat "$work/err")"
    grep -qF "janvier.dbf » existe déjà et diffère" "$work/err" || fail "the message does not name the file: $(cat "$work/err")"
    run import --help
    status_is 0
    grep -q "^Usage : previsions-cli import CHEMIN" "$work/out" || fail "import --help shows no usage line"
    # Ctrl-C at any moment of an import of fifty years: it ends complete, or
    # interrupted with status 130 and nothing written; never with staging
    # left behind.
    long="$work/etmgeg_998.txt"
    {
        printf '# STN,YYYYMMDD,DDVEC,   FG,   TG,   TN,   TX,   SQ,   RH,   NG,   UG\n'
        awk 'BEGIN { split("31 28 31 30 31 30 31 31 30 31 30 31", length_)
            for (y = 1970; y < 2020; y++) for (m = 1; m <= 12; m++) {
                last = length_[m] + (m == 2 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))
                for (d = 1; d <= last; d++)
                    printf "  998,%04d%02d%02d,  225,   42,   76,   51,   94,   -1,  158,    8,   86\n", y, m, d
            } }'
    } >"$long"
    for pause in 0.005 0.02 0.05 0.2; do
        rm -rf "$work/long"
        "$cli" import "$long" --out "$work/long" --years 1970-2019 >"$work/out" 2>"$work/err" &
        pid=$!
        sleep "$pause"
        kill -INT "$pid" 2>/dev/null
        wait "$pid"
        status=$?
        [ "$status" -eq 0 ] || [ "$status" -eq 130 ] || fail "status $status after SIGINT: $(cat "$work/err")"
        left=$(find "$work/long" -name '.previsions-import-*' 2>/dev/null | head -n 1)
        [ -z "$left" ] || fail "staging left behind after SIGINT: $left"
        if [ "$status" -eq 130 ]; then
            grep -qF "interrompue par SIGINT" "$work/err" || fail "no word of the interruption: $(cat "$work/err")"
            [ -z "$(find "$work/long" -name '*.dbf' 2>/dev/null)" ] || fail "month files written by an interrupted import"
        fi
    done
    ;;
bilan)
    # The picture is drawn without a display, whatever platform the
    # environment asks for; the same files give the same bytes.
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$cli" bilan "$fixtures" --format csv \
        --image "$work/bilan.png" >"$work/out" 2>"$work/err"
    status=$?
    status_is 0
    same "$work/err" ""
    [ "$(head -c 4 "$work/bilan.png" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "the image is no PNG file"
    head -n 2 "$work/out" >"$work/head"
    same "$work/head" "month,variable,method,score,value,ci_low,ci_high\n0,direction,method,n,6,,\n"
    mv "$work/out" "$work/first"
    run bilan "$fixtures" --format csv
    cmp -s "$work/first" "$work/out" || fail "the same files gave another bilan"
    run bilan "$fixtures" --format yaml
    status_is 2
    same "$work/out" ""
    ;;
soir)
    # An evening stated for the day after an archive's last, its speed's
    # name with an accent as a UTF-8 shell passes it.
    mkdir -p "$work/archive/2024"
    cp "$fixtures/mars.dbf" "$work/archive/2024/mars.dbf"
    last=$(wc -l <"$work/archive/2024/mars.dbf")
    date=$(printf '2024-03-%02d' $((last + 1)))
    run_in C.UTF-8 prevision --archive "$work/archive" --method analogs --soir "date=$date direction=calme vitesse=Modéré ciel=co tmin=3 tmax=9 pluie=0"
    status_is 0
    same "$work/err" ""
    head -n 1 "$work/out" | grep -q "depuis le soir du $((last + 1)) mars 2024 (indiqué)$" || fail "no stated evening in the title: $(head -n 1 "$work/out")"
    tail -n 1 "$work/out" | grep -q "^Soir du $((last + 1)) mars 2024 gardé dans " || fail "the evening is not said kept: $(tail -n 1 "$work/out")"
    same "$work/archive/soirs.csv" "date,direction,vitesse,ciel,tmin,tmax,pluie,vent,nebulosite,tmoy,pression,humidite,insolation\n$date,calme,mo,co,3,9,0,,,,,,\n"
    run prevision --archive "$work/archive" --soir "direction=nord vitesse=mo ciel=co tmin=3 tmax=9"
    status_is 2
    same "$work/out" ""
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line on the error stream: $(cat "$work/err")"
    ;;
*)
    fail "unknown case $case"
    ;;
esac
exit $failed

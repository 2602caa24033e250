/*
 * Shows two fixed HTML texts, the manual and the about text, in dialogs that do not block the
 * window. ShowManual and ShowAbout pass their text, title and size to ShowText, which builds the
 * dialog or brings forward the one already open. The dialog's object name is the only state: it is
 * how an open dialog is found again among the parent's children, so the two names must differ.
 */
#include "ui/HelpDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#ifndef PREVISIONS_VERSION
#error "PREVISIONS_VERSION must be defined by the build"
#endif

namespace {

// What the manual page previsions-archive(1) says, for a reader without a
// terminal.
constexpr const char* kManual = R"(<h2>Prévisions : archive et bilan</h2>
<p>Une <b>archive</b> est un dossier d'années <i>AAAA</i> qui contiennent chacune les fichiers de ses mois
(<i>janvier.dbf</i> … <i>decembre.dbf</i>), tels que les écrit l'importation, avec le fichier <i>station.txt</i>
qui dit de quelle station ils viennent. La fenêtre ouvre la dernière archive ouverte, sinon <i>~/Prévisions</i>.</p>
<h3>Pour commencer</h3>
<p>« Archive › Nouvelle archive… » : choisissez ou créez un dossier vide, puis les fichiers du relevé quotidien
d'une station à importer : le fichier <i>etmgeg_NNN.txt</i> du KNMI, les fichiers d'une station d'ECA&amp;D, le
fichier quotidien d'un département de Météo-France (meteo.data.gouv.fr), ou leur zip.</p>
<p>Pour voir d'abord le programme à l'œuvre : « Archive › Ouvrir l'exemple (Lelystad) » copie l'archive d'exemple
(le relevé de Lelystad du KNMI) dans <i>~/Prévisions/Lelystad</i> et l'ouvre.</p>
<h3>L'archive</h3>
<p>La station, une grille des années et des mois qui donne le nombre de jours de chaque fichier de mois, les fichiers
qui ne se lisent pas et les mois que l'importation a laissés de côté, avec la raison. « Importer des fichiers… » et
« Importer un dossier… » importent un relevé, avec une barre de progression et « Annuler », puis montrent le compte
rendu. Avant de remplacer des fichiers de mois qui diffèrent, ou l'archive d'une autre station, la fenêtre demande ;
pour une autre station, elle propose d'abord d'en faire une nouvelle archive. « Ouvrir la fenêtre de prévision »
lance la fenêtre de prévision dans le dossier de l'année choisie.</p>
<h3>Demain</h3>
<p>La prévision du lendemain du dernier jour de l'archive, ou du jour choisi, comme l'écrit
<i>previsions-cli prevision --archive</i> : la probabilité de chaque direction du vent (aussi en rose des vents), de
chaque vitesse et de chaque état du ciel, les températures minimale et maximale, la probabilité d'une pluie d'au moins
1 mm et les cinq soirs les plus proches avec leur lendemain ; puis ce que valent les méthodes à cette station,
d'après le bilan des dix dernières années de l'archive. Le titre dit de quel soir part la prévision ; quand le
relevé s'arrête avant hier, l'onglet le dit.</p>
<p>« Ce soir » : le temps de ce soir (direction et vitesse du vent, ciel, températures, pluie, et au besoin pression,
humidité et insolation), comme le prend <i>previsions-cli prevision --soir</i>. « Prévoir demain » prévoit le
lendemain et garde le soir dans <i>soirs.csv</i> ; une valeur refusée l'est à côté de son champ.</p>
<p>« Mettre à jour le relevé » (aussi dans le menu « Archive ») demande au fournisseur les jours qui manquent, comme
<i>previsions-cli update</i>, avec une barre de progression et « Annuler », puis relit l'archive. La fenêtre ne va
sur le réseau que quand on le lui demande.</p>
<h3>Le bilan</h3>
<p>Le bilan des années choisies, le même que <i>previsions-cli bilan</i> : le tableau des méthodes et de leurs
scores, chacun avec son intervalle à 95 %, et l'image de l'habileté, que « Enregistrer le tableau (csv)… » et
« Enregistrer l'image… » écrivent dans un fichier.</p>
<h3>Au clavier</h3>
<p>Alt et la lettre soulignée d'un bouton, d'un onglet ou d'un menu ; Tab passe d'une commande à la suivante, les
flèches se déplacent dans une grille ou un tableau ; Ctrl+N, Ctrl+O et Ctrl+Q pour une nouvelle archive, en ouvrir
une et quitter ; F1 pour ce manuel.</p>
<p>Le manuel complet : <i>man previsions-archive</i>.</p>)";

// The raw string is closed around PREVISIONS_VERSION because macros are not expanded inside a
// literal. The compiler joins the three adjacent pieces, so the macro must expand to a quoted
// string: "1.0" fits, a bare 1.0 does not compile. The texts themselves must not contain a closing
// parenthesis directly followed by a double quote, which would end the literal early.
constexpr const char* kAbout = R"(<h2>Prévisions : archive et bilan</h2>
<p>Version )" PREVISIONS_VERSION R"(, la fenêtre de l'archive de « Prévisions météorologiques automatiques ».</p>
<p>Le programme ne fournit aucune donnée : il lit les relevés que vous importez, chacun sous les conditions
de sa source.</p>
<ul>
<li><b>KNMI</b> (Institut royal météorologique des Pays-Bas) : relevés quotidiens des stations, données ouvertes
(CC BY 4.0) ; la source à citer : KNMI.</li>
<li><b>ECA&amp;D</b> (European Climate Assessment &amp; Dataset) : séries quotidiennes des stations, pour la
recherche et l'enseignement non commerciaux, la source citée : Klein Tank, A.M.G. and Coauthors, 2002. Daily dataset
of 20th-century surface air temperature and precipitation series for the European Climate Assessment. Int. J. of
Climatol., 22, 1441-1453. Data and metadata available at https://www.ecad.eu.</li>
<li><b>Météo-France</b> : données climatologiques de base quotidiennes, un fichier par département sur
meteo.data.gouv.fr, sous la Licence Ouverte / Open Licence 2.0 (Etalab) ; la source à citer : Météo-France.</li>
</ul>)";

// The parent must not be null: it is searched for an open dialog and then owns the new one. The
// html is taken as UTF-8, so the literals above must be compiled as UTF-8 for their accents to
// come out right. The size applies to a new dialog only; one already open keeps the size the user
// gave it.
void ShowText(QWidget* parent, const char* name, const QString& title, const char* html, QSize size) {
    // One of each at a time: asked again, the one open comes forward.
    if (auto* open = parent->findChild<QDialog*>(name)) {
        open->raise();
        open->activateWindow();
        return;
    }
    // Being a child of the parent is what lets findChild see the dialog next time, and it ties the
    // dialog's life to the window's.
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    // Without deletion on close, a closed dialog would remain a hidden child; the next request
    // would find it and raise it, which does not show a hidden window.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QTextBrowser;
    // Derived from the dialog's name, so the two texts can be told apart: "Manuel" gives
    // "ManuelTexte".
    text->setObjectName(QString(name) + "Texte");
    text->setAccessibleName(title);
    // Keeps a clicked link from replacing the text with the link's target; the dialog has no
    // button to come back.
    text->setOpenLinks(false);
    text->setHtml(QString::fromUtf8(html));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText("&Fermer");
    // The standard Close button has the reject role, so it reports through rejected and not
    // accepted. Going on to close() is what sets off the deletion asked for above.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    dialog->resize(size);
    // show() returns at once and the dialog lives on after this function, which is why it is
    // allocated on the heap and not on the stack.
    dialog->show();
}

} // namespace

// "Manuel" is the key for finding the open dialog; another QDialog of that name under the same
// parent would be raised in its place.
void ShowManual(QWidget* parent) {
    ShowText(parent, "Manuel", "Manuel de la fenêtre de l'archive", kManual, {640, 520});
}

void ShowAbout(QWidget* parent) {
    ShowText(parent, "APropos", "À propos de Prévisions : archive et bilan", kAbout, {560, 440});
}

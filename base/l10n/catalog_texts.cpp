/*
 * Holds the app's translations as two constant UTF-16 texts and hands each out as a view. The
 * first puts German, French, Spanish and Portuguese after the English key; the second puts Dutch,
 * Swedish, Norwegian and Danish there. Nothing is split, checked or unescaped here, so a caller
 * receives the rows exactly as typed, separators and placeholders included. Both texts are
 * compile-time constants that are only read, so the two accessors can be called in any order and
 * from any thread.
 */
#include "base/l10n/catalog_texts.h"

#include <iterator>

namespace l10n {
namespace {

// One row per line: the English key, then its translations, separated by "|". The two-character
// sequence \n in a field stands for a line break. Rows stay in the same order in both texts.

constexpr char16_t kCatalog[] =
    uR"catalog(Sign in first|Bitte zuerst anmelden|Veuillez vous connecter|Inicia sesión primero|Entre na sua conta primeiro
Login expired. Please sign in again.|Anmeldung abgelaufen. Bitte melden Sie sich erneut an.|Session expirée. Veuillez vous reconnecter.|La sesión ha caducado. Vuelve a iniciar sesión.|Sua sessão expirou. Entre novamente.
This version is too old. Please update.|Diese Version ist veraltet. Bitte aktualisieren Sie die App.|Cette version est obsolète. Veuillez mettre à jour l’app.|Esta versión es demasiado antigua. Actualiza la app.|Esta versão está desatualizada. Atualize o app.
Improved user experience.|Verbesserte Benutzerfreundlichkeit.|Expérience utilisateur améliorée.|Experiencia de usuario mejorada.|Experiência de uso aprimorada.
Optimized playback history.|Optimierter Wiedergabeverlauf.|Historique de lecture optimisé.|Historial de reproducción optimizado.|Histórico de reprodução otimizado.
Enter a valid email address|Geben Sie eine gültige E-Mail-Adresse ein|Saisissez une adresse e-mail valide|Introduce un correo electrónico válido|Digite um endereço de e-mail válido
Name must be 1–60 characters|Der Name muss 1–60 Zeichen lang sein|Le nom doit comporter de 1 à 60 caractères|El nombre debe tener entre 1 y 60 caracteres|O nome deve ter de 1 a 60 caracteres
Password must be 8–256 characters|Das Passwort muss 8–256 Zeichen lang sein|Le mot de passe doit comporter de 8 à 256 caractères|La contraseña debe tener entre 8 y 256 caracteres|A senha deve ter de 8 a 256 caracteres
New passwords do not match|Die neuen Passwörter stimmen nicht überein|Les nouveaux mots de passe ne correspondent pas|Las contraseñas nuevas no coinciden|As novas senhas não coincidem
Enter your current password|Geben Sie Ihr aktuelles Passwort ein|Saisissez votre mot de passe actuel|Introduce tu contraseña actual|Digite sua senha atual
Edit account|Konto bearbeiten|Modifier le compte|Editar cuenta|Editar conta
Email|E-Mail|E-mail|Correo electrónico|E-mail
Name|Name|Nom|Nombre|Nome
Current password|Aktuelles Passwort|Mot de passe actuel|Contraseña actual|Senha atual
Required to change email or password|Erforderlich, um E-Mail oder Passwort zu ändern|Requis pour modifier l’e-mail ou le mot de passe|Necesaria para cambiar el correo o la contraseña|Necessária para alterar o e-mail ou a senha
New password (at least 8 characters)|Neues Passwort (mindestens 8 Zeichen)|Nouveau mot de passe (8 caractères minimum)|Contraseña nueva (mínimo 8 caracteres)|Nova senha (mínimo de 8 caracteres)
Confirm new password|Neues Passwort bestätigen|Confirmer le nouveau mot de passe|Confirmar contraseña nueva|Confirmar nova senha
Save changes|Änderungen speichern|Enregistrer les modifications|Guardar cambios|Salvar alterações
or|oder|ou|o|ou
Sign in with Apple|Mit Apple anmelden|Se connecter avec Apple|Iniciar sesión con Apple|Entrar com a Apple
Apple sign-in accounts cannot directly change email or password|Bei Konten mit „Mit Apple anmelden“ lassen sich E-Mail und Passwort nicht direkt ändern|Les comptes connectés avec Apple ne peuvent pas modifier directement l’e-mail ni le mot de passe|Las cuentas que inician sesión con Apple no pueden cambiar directamente el correo ni la contraseña|Contas que entram com a Apple não podem alterar diretamente o e-mail nem a senha
Email is provided by your Apple account|Die E-Mail-Adresse stammt aus Ihrem Apple-Konto|L’adresse e-mail est fournie par votre compte Apple|El correo lo proporciona tu cuenta de Apple|O e-mail é fornecido pela sua conta Apple
Apple account linked|Apple-Konto verknüpft|Compte Apple associé|Cuenta de Apple vinculada|Conta Apple vinculada
Link your Apple account for direct sign-in|Verknüpfen Sie Ihr Apple-Konto, um sich direkt anzumelden|Associez votre compte Apple pour vous connecter directement|Vincula tu cuenta de Apple para iniciar sesión directamente|Vincule sua conta Apple para entrar diretamente
Unlink Apple account|Apple-Konto trennen|Dissocier le compte Apple|Desvincular cuenta de Apple|Desvincular conta Apple
Link Apple account|Apple-Konto verknüpfen|Associer un compte Apple|Vincular cuenta de Apple|Vincular conta Apple
Verify with Apple and delete|Mit Apple bestätigen und löschen|Vérifier avec Apple et supprimer|Verificar con Apple y eliminar|Verificar com a Apple e excluir
Your cloud favorites, recent plays, alarms, favorite groups, and all sessions will be permanently deleted. You will need to authenticate with Apple again.|Ihre Favoriten in der Cloud, zuletzt gehörte Sender, Wecker, Favoritengruppen und alle Sitzungen werden endgültig gelöscht. Sie müssen sich erneut bei Apple authentifizieren.|Vos favoris dans le cloud, vos écoutes récentes, vos alarmes, vos groupes de favoris et toutes vos sessions seront définitivement supprimés. Vous devrez vous authentifier à nouveau avec Apple.|Tus favoritos en la nube, reproducciones recientes, alarmas, grupos de favoritos y todas las sesiones se eliminarán de forma permanente. Tendrás que volver a autenticarte con Apple.|Seus favoritos na nuvem, reproduções recentes, alarmes, grupos de favoritos e todas as sessões serão excluídos permanentemente. Você precisará se autenticar com a Apple novamente.
The proxy must be an HTTP, SOCKS4, or SOCKS5 URL without credentials|Der Proxy muss eine HTTP-, SOCKS4- oder SOCKS5-URL ohne Zugangsdaten sein|Le proxy doit être une URL HTTP, SOCKS4 ou SOCKS5 sans identifiants|El proxy debe ser una URL HTTP, SOCKS4 o SOCKS5 sin credenciales|O proxy deve ser uma URL HTTP, SOCKS4 ou SOCKS5 sem credenciais
Failed to save the station list cache|Der Cache der Senderliste konnte nicht gespeichert werden|Impossible d’enregistrer le cache de la liste des stations|No se pudo guardar la caché de la lista de emisoras|Não foi possível salvar o cache da lista de estações
Unsupported language|Nicht unterstützte Sprache|Langue non prise en charge|Idioma no compatible|Idioma não suportado
Failed to save device settings|Die Geräteeinstellungen konnten nicht gespeichert werden|Impossible d’enregistrer les réglages de l’appareil|No se pudo guardar la configuración del dispositivo|Não foi possível salvar as configurações do dispositivo
Failed to save settings cache|Der Einstellungs-Cache konnte nicht gespeichert werden|Impossible d’enregistrer le cache des réglages|No se pudo guardar la caché de configuración|Não foi possível salvar o cache de configurações
Failed to save account cache|Der Konto-Cache konnte nicht gespeichert werden|Impossible d’enregistrer le cache du compte|No se pudo guardar la caché de la cuenta|Não foi possível salvar o cache da conta
Syncing or signing in. Please wait.|Synchronisierung oder Anmeldung läuft. Bitte warten.|Synchronisation ou connexion en cours. Veuillez patienter.|Sincronizando o iniciando sesión. Espera.|Sincronizando ou entrando. Aguarde.
Syncing or signing in. Sign out later.|Synchronisierung oder Anmeldung läuft. Melden Sie sich später ab.|Synchronisation ou connexion en cours. Déconnectez-vous plus tard.|Sincronizando o iniciando sesión. Cierra sesión más tarde.|Sincronizando ou entrando. Saia mais tarde.
Signed out on this device. The cloud session could not be revoked while offline.|Auf diesem Gerät abgemeldet. Die Cloud-Sitzung konnte offline nicht beendet werden.|Déconnecté sur cet appareil. La session cloud n’a pas pu être révoquée hors ligne.|Sesión cerrada en este dispositivo. No se pudo revocar la sesión en la nube sin conexión.|Você saiu neste dispositivo. Não foi possível revogar a sessão na nuvem sem conexão.
Syncing. Please wait.|Synchronisierung läuft. Bitte warten.|Synchronisation en cours. Veuillez patienter.|Sincronizando. Espera.|Sincronizando. Aguarde.
Saved locally and will sync when the network returns.|Lokal gespeichert. Wird synchronisiert, sobald das Netzwerk wieder verfügbar ist.|Enregistré localement. La synchronisation aura lieu au retour du réseau.|Guardado localmente. Se sincronizará cuando vuelva la conexión.|Salvo localmente. Será sincronizado quando a conexão voltar.
Play a station first.|Spielen Sie zuerst einen Sender ab.|Lancez d’abord une station.|Reproduce primero una emisora.|Reproduza uma estação primeiro.
Group names must be 1–40 characters|Gruppennamen müssen 1–40 Zeichen lang sein|Le nom du groupe doit comporter de 1 à 40 caractères|El nombre del grupo debe tener entre 1 y 40 caracteres|O nome do grupo deve ter de 1 a 40 caracteres
A group with this name already exists|Eine Gruppe mit diesem Namen ist bereits vorhanden|Un groupe portant ce nom existe déjà|Ya existe un grupo con este nombre|Já existe um grupo com este nome
The default group cannot be renamed|Die Standardgruppe kann nicht umbenannt werden|Le groupe par défaut ne peut pas être renommé|El grupo predeterminado no se puede renombrar|O grupo padrão não pode ser renomeado
The default group cannot be deleted|Die Standardgruppe kann nicht gelöscht werden|Le groupe par défaut ne peut pas être supprimé|El grupo predeterminado no se puede eliminar|O grupo padrão não pode ser excluído
Group not found|Gruppe nicht gefunden|Groupe introuvable|No se encontró el grupo|Grupo não encontrado
Recorder is connecting. Switch stations later.|Die Aufnahme wird verbunden. Wechseln Sie den Sender später.|L’enregistreur se connecte. Changez de station plus tard.|La grabadora se está conectando. Cambia de emisora más tarde.|O gravador está se conectando. Troque de estação mais tarde.
Quillon|Quillon|Quillon|Quillon|Quillon
Please sign in first|Bitte melden Sie sich zuerst an|Veuillez d’abord vous connecter|Primero inicia sesión|Primeiro entre na sua conta
HLS DRM/SAMPLE-AES recording is not supported|Die Aufnahme von HLS mit DRM/SAMPLE-AES wird nicht unterstützt|L’enregistrement HLS avec DRM/SAMPLE-AES n’est pas pris en charge|No se admite la grabación de HLS con DRM/SAMPLE-AES|A gravação de HLS com DRM/SAMPLE-AES não é suportada
Stations|Sender|Stations|Emisoras|Estações
Favorites|Favoriten|Favoris|Favoritos|Favoritos
Recent|Zuletzt gehört|Récents|Recientes|Recentes
Alarms|Wecker|Alarmes|Alarmas|Alarmes
Me|Profil|Profil|Perfil|Perfil
Resolve sync conflict|Synchronisierungskonflikt lösen|Résoudre le conflit de synchronisation|Resolver conflicto de sincronización|Resolver conflito de sincronização
Both this device and the cloud have changes. Choose which version to keep.|Sowohl dieses Gerät als auch die Cloud enthalten Änderungen. Wählen Sie, welche Version behalten werden soll.|Cet appareil et le cloud contiennent tous deux des modifications. Choisissez la version à conserver.|Tanto este dispositivo como la nube tienen cambios. Elige qué versión conservar.|Este dispositivo e a nuvem têm alterações. Escolha qual versão manter.
Later|Später|Plus tard|Más tarde|Mais tarde
Use cloud|Cloud verwenden|Utiliser le cloud|Usar la nube|Usar a nuvem
Keep this device|Dieses Gerät behalten|Garder cet appareil|Conservar este dispositivo|Manter este dispositivo
Unknown language|Unbekannte Sprache|Langue inconnue|Idioma desconocido|Idioma desconhecido
Favorite|Favorit|Favori|Favorito|Favorito
Search stations|Sender suchen|Rechercher des stations|Buscar emisoras|Buscar estações
Sync settings|Einstellungen synchronisieren|Synchroniser les réglages|Sincronizar configuración|Sincronizar configurações
Sync conflict: local changes were preserved|Synchronisierungskonflikt: Lokale Änderungen wurden beibehalten|Conflit de synchronisation : les modifications locales ont été conservées|Conflicto de sincronización: se conservaron los cambios locales|Conflito de sincronização: as alterações locais foram mantidas
Choose version|Version wählen|Choisir la version|Elegir versión|Escolher versão
Offline · changes saved locally, waiting to sync|Offline · Änderungen lokal gespeichert, warten auf Synchronisierung|Hors ligne · modifications enregistrées localement, en attente de synchronisation|Sin conexión · cambios guardados localmente, pendientes de sincronizar|Offline · alterações salvas localmente, aguardando sincronização
Personal changes are waiting to sync|Persönliche Änderungen warten auf Synchronisierung|Des modifications personnelles attendent d’être synchronisées|Hay cambios personales pendientes de sincronizar|Há alterações pessoais aguardando sincronização
Close|Schließen|Fermer|Cerrar|Fechar
Retry|Erneut versuchen|Réessayer|Reintentar|Tentar novamente
No recently played stations\nSign in to keep the latest 50 stations|Noch keine zuletzt gespielten Sender\nMelden Sie sich an, um die letzten 50 Sender zu speichern|Aucune station écoutée récemment\nConnectez-vous pour conserver les 50 dernières stations|No hay emisoras reproducidas recientemente\nInicia sesión para guardar las últimas 50 emisoras|Nenhuma estação reproduzida recentemente\nEntre para manter as últimas 50 estações
Back to top|Nach oben|Retour en haut|Volver arriba|Voltar ao topo
Location unavailable. Select a country/region or search stations|Standort nicht verfügbar. Wählen Sie ein Land/eine Region oder suchen Sie nach Sendern|Position indisponible. Sélectionnez un pays/une région ou recherchez des stations|Ubicación no disponible. Selecciona un país/región o busca emisoras|Localização indisponível. Selecione um país/região ou busque estações
Local|In der Nähe|À proximité|Cerca|Por perto
Loading…|Wird geladen…|Chargement…|Cargando…|Carregando…
No cached stations. Pull down to refresh or use search.|Keine zwischengespeicherten Sender. Zum Aktualisieren nach unten ziehen oder die Suche verwenden.|Aucune station en cache. Tirez vers le bas pour actualiser ou utilisez la recherche.|No hay emisoras en caché. Desliza hacia abajo para actualizar o usa la búsqueda.|Nenhuma estação em cache. Puxe para baixo para atualizar ou use a busca.
Leave blank for any, or type to filter|Für alle leer lassen oder zum Filtern tippen|Laissez vide pour tout afficher, ou saisissez du texte pour filtrer|Déjalo en blanco para cualquiera o escribe para filtrar|Deixe em branco para qualquer um ou digite para filtrar
Country/Region (ISO code · name)|Land/Region (ISO-Code · Name)|Pays/région (code ISO · nom)|País/región (código ISO · nombre)|País/região (código ISO · nome)
Language|Sprache|Langue|Idioma|Idioma
Tag|Schlagwort|Étiquette|Etiqueta|Tag
Keyword|Stichwort|Mot-clé|Palabra clave|Palavra-chave
Cancel|Abbrechen|Annuler|Cancelar|Cancelar
Search|Suchen|Rechercher|Buscar|Buscar
Sort|Sortieren|Trier|Ordenar|Ordenar
Popularity|Beliebtheit|Popularité|Popularidad|Popularidade
Name ascending|Name aufsteigend|Nom croissant|Nombre ascendente|Nome crescente
Name descending|Name absteigend|Nom décroissant|Nombre descendente|Nome decrescente
Default|Standard|Par défaut|Predeterminado|Padrão
New favorite group|Neue Favoritengruppe|Nouveau groupe de favoris|Nuevo grupo de favoritos|Novo grupo de favoritos
Rename group|Gruppe umbenennen|Renommer le groupe|Renombrar grupo|Renomear grupo
Group name|Gruppenname|Nom du groupe|Nombre del grupo|Nome do grupo
Save|Speichern|Enregistrer|Guardar|Salvar
Delete group?|Gruppe löschen?|Supprimer le groupe ?|¿Eliminar el grupo?|Excluir grupo?
Favorites in this group will move to Default and will not be removed.|Die Favoriten dieser Gruppe werden nach „Standard“ verschoben und nicht entfernt.|Les favoris de ce groupe seront déplacés vers « Par défaut » et ne seront pas supprimés.|Los favoritos de este grupo se moverán a Predeterminado y no se eliminarán.|Os favoritos deste grupo serão movidos para Padrão e não serão removidos.
Delete|Löschen|Supprimer|Eliminar|Excluir
Move to group|In Gruppe verschieben|Déplacer vers un groupe|Mover a un grupo|Mover para um grupo
New group|Neue Gruppe|Nouveau groupe|Nuevo grupo|Novo grupo
Manage group|Gruppe verwalten|Gérer le groupe|Gestionar grupo|Gerenciar grupo
Rename|Umbenennen|Renommer|Renombrar|Renomear
Delete group|Gruppe löschen|Supprimer le groupe|Eliminar grupo|Excluir grupo
Manual order|Manuelle Reihenfolge|Ordre manuel|Orden manual|Ordem manual
Recently added|Zuletzt hinzugefügt|Ajoutés récemment|Añadidos recientemente|Adicionados recentemente
List view|Listenansicht|Vue en liste|Vista de lista|Visualização em lista
Logo view|Logoansicht|Vue des logos|Vista de logotipos|Visualização em logos
In list view, drag the handle to save your order|Ziehen Sie in der Listenansicht am Griff, um Ihre Reihenfolge zu speichern|En vue en liste, faites glisser la poignée pour enregistrer votre ordre|En la vista de lista, arrastra el asa para guardar tu orden|Na visualização em lista, arraste a alça para salvar sua ordem
Tap the heart beside a station to add a favorite|Tippen Sie auf das Herz neben einem Sender, um ihn zu den Favoriten hinzuzufügen|Touchez le cœur à côté d’une station pour l’ajouter aux favoris|Toca el corazón junto a una emisora para añadirla a favoritos|Toque no coração ao lado de uma estação para adicioná-la aos favoritos
Drag to reorder|Zum Neuordnen ziehen|Faites glisser pour réorganiser|Arrastra para reordenar|Arraste para reordenar
When the iOS app is closed, the alarm sends a notification. Tap it to play.|Ist die iOS-App geschlossen, sendet der Wecker eine Mitteilung. Tippen Sie darauf, um die Wiedergabe zu starten.|Lorsque l’app iOS est fermée, l’alarme envoie une notification. Touchez-la pour lancer la lecture.|Cuando la app de iOS está cerrada, la alarma envía una notificación. Tócala para reproducir.|Quando o app para iOS está fechado, o alarme envia uma notificação. Toque nela para reproduzir.
Alarm and notification permissions|Wecker- und Mitteilungsberechtigungen|Autorisations d’alarme et de notification|Permisos de alarmas y notificaciones|Permissões de alarme e notificação
Add alarm|Wecker hinzufügen|Ajouter une alarme|Añadir alarma|Adicionar alarme
Choose a station and schedule it for the week|Wählen Sie einen Sender und planen Sie ihn für die Woche|Choisissez une station et programmez-la pour la semaine|Elige una emisora y prográmala para la semana|Escolha uma estação e programe-a para a semana
Station unavailable|Sender nicht verfügbar|Station indisponible|Emisora no disponible|Estação indisponível
Delete alarm|Wecker löschen|Supprimer l’alarme|Eliminar alarma|Excluir alarme
China workdays|Arbeitstage in China|Jours ouvrés en Chine|Días laborables de China|Dias úteis da China
the first day of the month|der erste Tag des Monats|le premier jour du mois|el primer día del mes|o primeiro dia do mês
System permission settings|Systemberechtigungen|Réglages des autorisations système|Configuración de permisos del sistema|Configurações de permissão do sistema
Alarm permission|Weckerberechtigung|Autorisation d’alarme|Permiso de alarma|Permissão de alarme
Notification permission|Mitteilungsberechtigung|Autorisation de notification|Permiso de notificaciones|Permissão de notificação
Favorite a station before adding an alarm|Fügen Sie einen Sender zu den Favoriten hinzu, bevor Sie einen Wecker erstellen|Ajoutez une station aux favoris avant de créer une alarme|Añade una emisora a favoritos antes de crear una alarma|Adicione uma estação aos favoritos antes de criar um alarme
New station alarm|Neuer Senderwecker|Nouvelle alarme radio|Nueva alarma de emisora|Novo alarme de estação
Edit alarm|Wecker bearbeiten|Modifier l’alarme|Editar alarma|Editar alarme
Weekly|Wöchentlich|Hebdomadaire|Semanal|Semanal
Workday|Arbeitstag|Jour ouvré|Día laborable|Dia útil
Special|Speziell|Spécial|Especial|Especial
Rings only on China workdays, including official holiday adjustments.|Klingelt nur an Arbeitstagen in China, einschließlich offizieller Feiertagsverschiebungen.|Sonne uniquement les jours ouvrés en Chine, y compris les ajustements officiels des jours fériés.|Suena solo los días laborables de China, incluidos los ajustes oficiales por festivos.|Toca apenas em dias úteis da China, incluindo os ajustes oficiais de feriados.
Start day|Starttag|Jour de début|Día de inicio|Dia de início
The cycle begins on the selected date|Der Zyklus beginnt am gewählten Datum|Le cycle commence à la date sélectionnée|El ciclo comienza en la fecha seleccionada|O ciclo começa na data selecionada
Days on|Diensttage|Jours travaillés|Días de trabajo|Dias de trabalho
Days off|Freie Tage|Jours de repos|Días de descanso|Dias de descanso
The alarm was deleted. Refresh the list.|Der Wecker wurde gelöscht. Aktualisieren Sie die Liste.|L’alarme a été supprimée. Actualisez la liste.|La alarma se eliminó. Actualiza la lista.|O alarme foi excluído. Atualize a lista.
Not signed in|Nicht angemeldet|Non connecté|Sin iniciar sesión|Não conectado
Sign in to sync favorites, alarms, and settings|Melden Sie sich an, um Favoriten, Wecker und Einstellungen zu synchronisieren|Connectez-vous pour synchroniser vos favoris, alarmes et réglages|Inicia sesión para sincronizar favoritos, alarmas y configuración|Entre para sincronizar favoritos, alarmes e configurações
Sign in / Register|Anmelden / Registrieren|Se connecter / S’inscrire|Iniciar sesión / Registrarse|Entrar / Cadastrar-se
Sign out|Abmelden|Se déconnecter|Cerrar sesión|Sair
System default|Systemstandard|Par défaut du système|Predeterminado del sistema|Padrão do sistema
Default country/region|Standardland/-region|Pays/région par défaut|País/región predeterminado|País/região padrão
Recordings|Aufnahmen|Enregistrements|Grabaciones|Gravações
Browse or delete recordings and open them in the system player|Aufnahmen durchsuchen oder löschen und im Systemplayer öffnen|Parcourez ou supprimez les enregistrements et ouvrez-les dans le lecteur du système|Explora o elimina grabaciones y ábrelas en el reproductor del sistema|Veja ou exclua gravações e abra-as no player do sistema
Gradually increase alarm volume|Weckerlautstärke langsam erhöhen|Augmenter progressivement le volume de l’alarme|Aumentar gradualmente el volumen de la alarma|Aumentar gradualmente o volume do alarme
every |alle |toutes les |cada |a cada 
sec +10%|Sek. +10 %|s +10 %|s +10 %|s +10%
Alarm volume ramp settings|Einstellungen für ansteigende Weckerlautstärke|Réglages du volume progressif de l’alarme|Configuración del volumen progresivo de la alarma|Configurações do volume progressivo do alarme
Use proxy server for playback|Proxyserver für die Wiedergabe verwenden|Utiliser un serveur proxy pour la lecture|Usar un servidor proxy para la reproducción|Usar servidor proxy na reprodução
Disabled|Deaktiviert|Désactivé|Desactivado|Desativado
Proxy server configuration|Proxyserver-Konfiguration|Configuration du serveur proxy|Configuración del servidor proxy|Configuração do servidor proxy
HTTP / SOCKS4 / SOCKS5, e.g. socks5://127.0.0.1:7890|HTTP / SOCKS4 / SOCKS5, z. B. socks5://127.0.0.1:7890|HTTP / SOCKS4 / SOCKS5, p. ex. socks5://127.0.0.1:7890|HTTP / SOCKS4 / SOCKS5, p. ej., socks5://127.0.0.1:7890|HTTP / SOCKS4 / SOCKS5, por exemplo, socks5://127.0.0.1:7890
Sync personal settings|Persönliche Einstellungen synchronisieren|Synchroniser les réglages personnels|Sincronizar configuración personal|Sincronizar configurações pessoais
Conflict needs attention|Konflikt muss gelöst werden|Conflit à résoudre|Hay un conflicto por resolver|Há um conflito a resolver
Waiting to sync|Wartet auf Synchronisierung|En attente de synchronisation|Pendiente de sincronizar|Aguardando sincronização
Synced|Synchronisiert|Synchronisé|Sincronizado|Sincronizado
App version|App-Version|Version de l’app|Versión de la app|Versão do app
Check for updates|Nach Updates suchen|Rechercher des mises à jour|Buscar actualizaciones|Verificar atualizações
Alarm volume ramp|Ansteigende Weckerlautstärke|Volume progressif de l’alarme|Volumen progresivo de la alarma|Volume progressivo do alarme
HTTP / SOCKS4 / SOCKS5 proxy URL|Proxy-URL (HTTP / SOCKS4 / SOCKS5)|URL du proxy (HTTP / SOCKS4 / SOCKS5)|URL del proxy (HTTP / SOCKS4 / SOCKS5)|URL do proxy (HTTP / SOCKS4 / SOCKS5)
Enter an HTTP, SOCKS4, or SOCKS5 proxy URL without a username or password|Geben Sie eine HTTP-, SOCKS4- oder SOCKS5-Proxy-URL ohne Benutzername und Passwort ein|Saisissez une URL de proxy HTTP, SOCKS4 ou SOCKS5 sans nom d’utilisateur ni mot de passe|Introduce una URL de proxy HTTP, SOCKS4 o SOCKS5 sin usuario ni contraseña|Digite uma URL de proxy HTTP, SOCKS4 ou SOCKS5 sem nome de usuário nem senha
Create account|Konto erstellen|Créer un compte|Crear cuenta|Criar conta
Sign in|Anmelden|Se connecter|Iniciar sesión|Entrar
Password (at least 8 characters)|Passwort (mindestens 8 Zeichen)|Mot de passe (8 caractères minimum)|Contraseña (mínimo 8 caracteres)|Senha (mínimo de 8 caracteres)
Nickname|Spitzname|Pseudonyme|Apodo|Apelido
Already have an account|Ich habe bereits ein Konto|J’ai déjà un compte|Ya tengo una cuenta|Já tenho uma conta
Register|Registrieren|S’inscrire|Registrarse|Cadastrar-se
Please wait…|Bitte warten…|Veuillez patienter…|Espera…|Aguarde…
OK|OK|OK|Aceptar|OK
No published update is available|Es ist kein veröffentlichtes Update verfügbar|Aucune mise à jour publiée n’est disponible|No hay ninguna actualización publicada|Nenhuma atualização publicada disponível
The App Store or TestFlight update page will open.|Die Update-Seite im App Store oder in TestFlight wird geöffnet.|La page de mise à jour de l’App Store ou de TestFlight va s’ouvrir.|Se abrirá la página de actualización de App Store o TestFlight.|A página de atualização da App Store ou do TestFlight será aberta.
The update will download in your browser. Open it and install over the current app; do not uninstall the old version or local recordings may be lost.|Das Update wird in Ihrem Browser heruntergeladen. Öffnen Sie es und installieren Sie es über die aktuelle App; deinstallieren Sie die alte Version nicht, sonst können lokale Aufnahmen verloren gehen.|La mise à jour sera téléchargée dans votre navigateur. Ouvrez-la et installez-la par-dessus l’app actuelle ; ne désinstallez pas l’ancienne version, sinon vos enregistrements locaux risquent d’être perdus.|La actualización se descargará en tu navegador. Ábrela e instálala sobre la app actual; no desinstales la versión anterior o podrías perder las grabaciones locales.|A atualização será baixada no seu navegador. Abra-a e instale sobre o app atual; não desinstale a versão antiga, ou as gravações locais poderão ser perdidas.
Download update|Update herunterladen|Télécharger la mise à jour|Descargar actualización|Baixar atualização
The update URL must use HTTPS|Die Update-URL muss HTTPS verwenden|L’URL de mise à jour doit utiliser HTTPS|La URL de actualización debe usar HTTPS|A URL de atualização deve usar HTTPS
iOS updates must use the App Store or TestFlight|iOS-Updates müssen über den App Store oder TestFlight erfolgen|Les mises à jour iOS doivent passer par l’App Store ou TestFlight|Las actualizaciones de iOS deben hacerse desde App Store o TestFlight|As atualizações para iOS devem usar a App Store ou o TestFlight
Could not open the update page|Die Update-Seite konnte nicht geöffnet werden|Impossible d’ouvrir la page de mise à jour|No se pudo abrir la página de actualización|Não foi possível abrir a página de atualização
Previous station|Vorheriger Sender|Station précédente|Emisora anterior|Estação anterior
Play / Pause|Wiedergabe / Pause|Lecture / Pause|Reproducir / Pausa|Reproduzir / Pausar
Next station|Nächster Sender|Station suivante|Emisora siguiente|Próxima estação
Connecting recorder|Aufnahme wird verbunden|Connexion de l’enregistreur|Conectando la grabadora|Conectando o gravador
Stop recording|Aufnahme beenden|Arrêter l’enregistrement|Detener grabación|Parar gravação
Record|Aufnehmen|Enregistrer|Grabar|Gravar
Pause|Pause|Pause|Pausa|Pausar
Play|Wiedergabe|Lecture|Reproducir|Reproduzir
Sleep timer (while app process is running)|Schlaftimer (solange die App läuft)|Minuterie de mise en veille (tant que l’app est ouverte)|Temporizador de apagado (mientras la app esté abierta)|Timer de desligamento (enquanto o app estiver aberto)
Cancel timer|Timer abbrechen|Annuler la minuterie|Cancelar temporizador|Cancelar timer
Recording finished. Tap to view.|Aufnahme beendet. Zum Anzeigen tippen.|Enregistrement terminé. Touchez pour afficher.|Grabación finalizada. Toca para verla.|Gravação concluída. Toque para ver.
A recording is already in progress|Es läuft bereits eine Aufnahme|Un enregistrement est déjà en cours|Ya hay una grabación en curso|Já há uma gravação em andamento
No MP3 was generated; HLS cache was kept|Es wurde keine MP3 erzeugt; der HLS-Cache wurde behalten|Aucun MP3 n’a été généré ; le cache HLS a été conservé|No se generó ningún MP3; se conservó la caché HLS|Nenhum MP3 foi gerado; o cache HLS foi mantido
Recorder is connecting. Please wait.|Die Aufnahme wird verbunden. Bitte warten.|L’enregistreur se connecte. Veuillez patienter.|La grabadora se está conectando. Espera.|O gravador está se conectando. Aguarde.
Invalid recording path|Ungültiger Aufnahmepfad|Chemin d’enregistrement non valide|Ruta de grabación no válida|Caminho de gravação inválido
Recording file not found|Aufnahmedatei nicht gefunden|Fichier d’enregistrement introuvable|No se encontró el archivo de grabación|Arquivo de gravação não encontrado
Could not open the system player|Der Systemplayer konnte nicht geöffnet werden|Impossible d’ouvrir le lecteur du système|No se pudo abrir el reproductor del sistema|Não foi possível abrir o player do sistema
The system player is not available on this platform|Der Systemplayer ist auf dieser Plattform nicht verfügbar|Le lecteur du système n’est pas disponible sur cette plateforme|El reproductor del sistema no está disponible en esta plataforma|O player do sistema não está disponível nesta plataforma
Could not open the recording. Install a player that supports this format.|Die Aufnahme konnte nicht geöffnet werden. Installieren Sie einen Player, der dieses Format unterstützt.|Impossible d’ouvrir l’enregistrement. Installez un lecteur compatible avec ce format.|No se pudo abrir la grabación. Instala un reproductor compatible con este formato.|Não foi possível abrir a gravação. Instale um player compatível com este formato.
No saved recordings|Keine gespeicherten Aufnahmen|Aucun enregistrement sauvegardé|No hay grabaciones guardadas|Nenhuma gravação salva
Delete recording|Aufnahme löschen|Supprimer l’enregistrement|Eliminar grabación|Excluir gravação
Delete recording?|Aufnahme löschen?|Supprimer l’enregistrement ?|¿Eliminar la grabación?|Excluir gravação?
Another device changed the settings. Local changes were preserved; choose the local or cloud version.|Ein anderes Gerät hat die Einstellungen geändert. Lokale Änderungen wurden beibehalten; wählen Sie die lokale oder die Cloud-Version.|Un autre appareil a modifié les réglages. Les modifications locales ont été conservées ; choisissez la version locale ou celle du cloud.|Otro dispositivo cambió la configuración. Se conservaron los cambios locales; elige la versión local o la de la nube.|Outro dispositivo alterou as configurações. As alterações locais foram mantidas; escolha a versão local ou a da nuvem.
Failed to initialize system playback controls: {0}|Die Wiedergabesteuerung des Systems konnte nicht initialisiert werden: {0}|Impossible d’initialiser les commandes de lecture du système : {0}|No se pudieron inicializar los controles de reproducción del sistema: {0}|Não foi possível inicializar os controles de reprodução do sistema: {0}
Playing, but history sync failed: {0}|Wiedergabe läuft, aber die Synchronisierung des Verlaufs ist fehlgeschlagen: {0}|Lecture en cours, mais la synchronisation de l’historique a échoué : {0}|Reproduciendo, pero falló la sincronización del historial: {0}|Reproduzindo, mas a sincronização do histórico falhou: {0}
Stream interrupted ({0}): {1}. Reconnection failed; retry or switch stations.|Stream unterbrochen ({0}): {1}. Wiederverbindung fehlgeschlagen; versuchen Sie es erneut oder wechseln Sie den Sender.|Flux interrompu ({0}) : {1}. Échec de la reconnexion ; réessayez ou changez de station.|Emisión interrumpida ({0}): {1}. No se pudo reconectar; vuelve a intentarlo o cambia de emisora.|Transmissão interrompida ({0}): {1}. A reconexão falhou; tente novamente ou troque de estação.
Stream interrupted ({0}). Reconnecting in {1}s ({2}/3).|Stream unterbrochen ({0}). Wiederverbindung in {1} s ({2}/3).|Flux interrompu ({0}). Reconnexion dans {1} s ({2}/3).|Emisión interrumpida ({0}). Reconectando en {1} s ({2}/3).|Transmissão interrompida ({0}). Reconectando em {1} s ({2}/3).
System playback control failed: {0}|Wiedergabesteuerung des Systems fehlgeschlagen: {0}|Échec des commandes de lecture du système : {0}|Falló el control de reproducción del sistema: {0}|Falha no controle de reprodução do sistema: {0}
Failed to load China workday data: {0}|Die Arbeitstage in China konnten nicht geladen werden: {0}|Impossible de charger les jours ouvrés en Chine : {0}|No se pudieron cargar los días laborables de China: {0}|Não foi possível carregar os dias úteis da China: {0}
Alarm scheduling failed: {0}|Der Wecker konnte nicht geplant werden: {0}|Échec de la programmation de l’alarme : {0}|No se pudo programar la alarma: {0}|Falha ao agendar o alarme: {0}
Alarm playback failed: {0}|Wiedergabe des Weckers fehlgeschlagen: {0}|Échec de la lecture de l’alarme : {0}|Falló la reproducción de la alarma: {0}|Falha na reprodução do alarme: {0}
{0} stations found (maximum 500 returned)|{0} Sender gefunden (höchstens 500 zurückgegeben)|{0} stations trouvées (500 au maximum renvoyées)|{0} emisoras encontradas (se devuelven 500 como máximo)|{0} estações encontradas (no máximo 500 retornadas)
{0} stations found|{0} Sender gefunden|{0} stations trouvées|{0} emisoras encontradas|{0} estações encontradas
From {0}: {1} on, {2} off|Ab {0}: {1} Tage Dienst, {2} Tage frei|À partir du {0} : {1} jours travaillés, {2} jours de repos|Desde {0}: {1} días de trabajo, {2} de descanso|A partir de {0}: {1} dias de trabalho, {2} de descanso
Starting volume: {0}%|Anfangslautstärke: {0} %|Volume de départ : {0} %|Volumen inicial: {0} %|Volume inicial: {0}%
Ending volume: {0}%|Endlautstärke: {0} %|Volume final : {0} %|Volumen final: {0} %|Volume final: {0}%
Step interval: {0} seconds|Schrittintervall: {0} Sekunden|Intervalle entre paliers : {0} secondes|Intervalo entre pasos: {0} segundos|Intervalo entre etapas: {0} segundos
New version {0}|Neue Version {0}|Nouvelle version {0}|Nueva versión {0}|Nova versão {0}
Stop in {0} minutes|In {0} Minuten stoppen|Arrêt dans {0} minutes|Detener en {0} minutos|Parar em {0} minutos
Recording · {0} MB|Aufnahme · {0} MB|Enregistrement · {0} Mo|Grabando · {0} MB|Gravando · {0} MB
Stopping in {0}|Stopp in {0}|Arrêt dans {0}|Se detiene en {0}|Parando em {0}
Live MP3 encoding failed ({0}); HLS cache was kept|Live-MP3-Kodierung fehlgeschlagen ({0}); der HLS-Cache wurde behalten|Échec de l’encodage MP3 en direct ({0}) ; le cache HLS a été conservé|Falló la codificación MP3 en directo ({0}); se conservó la caché HLS|A codificação MP3 ao vivo falhou ({0}); o cache HLS foi mantido
Unsupported recording type {0}; MP3/AAC/HLS are supported|Nicht unterstützter Aufnahmetyp {0}; unterstützt werden MP3/AAC/HLS|Type d’enregistrement non pris en charge : {0} ; formats pris en charge : MP3/AAC/HLS|Tipo de grabación no compatible: {0}; se admiten MP3/AAC/HLS|Tipo de gravação não suportado: {0}; são suportados MP3/AAC/HLS
MP3 encoding ended abnormally ({0}); partial MP3 and HLS cache were kept|MP3-Kodierung unerwartet beendet ({0}); unvollständige MP3 und HLS-Cache wurden behalten|L’encodage MP3 s’est arrêté anormalement ({0}) ; le MP3 partiel et le cache HLS ont été conservés|La codificación MP3 terminó de forma anómala ({0}); se conservaron el MP3 parcial y la caché HLS|A codificação MP3 terminou de forma anormal ({0}); o MP3 parcial e o cache HLS foram mantidos
Failed to save recording: {0}; HLS cache is at {1}|Aufnahme konnte nicht gespeichert werden: {0}; der HLS-Cache liegt unter {1}|Échec de la sauvegarde de l’enregistrement : {0} ; le cache HLS se trouve dans {1}|No se pudo guardar la grabación: {0}; la caché HLS está en {1}|Não foi possível salvar a gravação: {0}; o cache HLS está em {1}
Failed to save recording file: {0}|Aufnahmedatei konnte nicht gespeichert werden: {0}|Échec de la sauvegarde du fichier d’enregistrement : {0}|No se pudo guardar el archivo de grabación: {0}|Não foi possível salvar o arquivo de gravação: {0}
 · {0} sec| · {0} Sek.| · {0} s| · {0} s| · {0} s
“{0}” cannot be recovered after deletion.|„{0}“ kann nach dem Löschen nicht wiederhergestellt werden.|« {0} » ne pourra pas être récupéré après suppression.|“{0}” no se podrá recuperar después de eliminarlo.|“{0}” não poderá ser recuperado após a exclusão.
The player is not available|Der Player ist nicht verfügbar|Le lecteur n’est pas disponible|El reproductor no está disponible|O player não está disponível
The player cannot start|Der Player kann nicht starten|Le lecteur ne peut pas démarrer|El reproductor no puede iniciarse|O player não consegue iniciar
Invalid request header|Ungültiger Anfrage-Header|En-tête de requête non valide|Encabezado de solicitud no válido|Cabeçalho de solicitação inválido
Nothing to play|Nichts zum Abspielen|Rien à lire|No hay nada que reproducir|Nada para reproduzir
Cannot start playback|Die Wiedergabe kann nicht gestartet werden|Impossible de démarrer la lecture|No se puede iniciar la reproducción|Não é possível iniciar a reprodução
The stream ended|Der Stream wurde beendet|Le flux s’est arrêté|La emisión terminó|A transmissão terminou
The stream could not be opened|Der Stream konnte nicht geöffnet werden|Impossible d’ouvrir le flux|No se pudo abrir la emisión|Não foi possível abrir a transmissão
The stream's format is not supported|Das Format des Streams wird nicht unterstützt|Le format du flux n’est pas pris en charge|El formato de la emisión no es compatible|O formato da transmissão não é compatível
No sound output could be opened|Es konnte keine Tonausgabe geöffnet werden|Aucune sortie audio n’a pu être ouverte|No se pudo abrir ninguna salida de sonido|Não foi possível abrir nenhuma saída de som
The stream has no audio|Der Stream enthält keinen Ton|Le flux ne contient pas d’audio|La emisión no contiene audio|A transmissão não tem áudio
Unknown error|Unbekannter Fehler|Erreur inconnue|Error desconocido|Erro desconhecido
No HTTP response head|Kein HTTP-Antwortkopf erhalten|Aucun en-tête de réponse HTTP reçu|No se recibió el encabezado de respuesta HTTP|Nenhum cabeçalho de resposta HTTP recebido
Timed out after {0} ms|Zeitüberschreitung nach {0} ms|Délai dépassé après {0} ms|Tiempo de espera agotado tras {0} ms|Tempo esgotado após {0} ms
Cannot load the audio library {0}: {1}|Die Audiobibliothek {0} kann nicht geladen werden: {1}|Impossible de charger la bibliothèque audio {0} : {1}|No se puede cargar la biblioteca de audio {0}: {1}|Não é possível carregar a biblioteca de áudio {0}: {1}
The audio library {0} lacks {1}|Der Audiobibliothek {0} fehlt {1}|La bibliothèque audio {0} ne contient pas {1}|A la biblioteca de audio {0} le falta {1}|A biblioteca de áudio {0} não contém {1}
The audio library {0} has an incompatible API version|Die Audiobibliothek {0} hat eine inkompatible API-Version|La bibliothèque audio {0} a une version d’API incompatible|La biblioteca de audio {0} tiene una versión de API incompatible|A biblioteca de áudio {0} tem uma versão de API incompatível
The loopback relay cannot listen: {0}|Das lokale Relais kann keine Verbindungen annehmen: {0}|Le relais local ne peut pas écouter : {0}|El relé local no puede escuchar: {0}|O relé local não consegue escutar: {0}
Cannot create the recordings folder: {0}|Der Aufnahmeordner kann nicht angelegt werden: {0}|Impossible de créer le dossier des enregistrements : {0}|No se puede crear la carpeta de grabaciones: {0}|Não é possível criar a pasta de gravações: {0}
Cannot create the recording file: {0}|Die Aufnahmedatei kann nicht angelegt werden: {0}|Impossible de créer le fichier d’enregistrement : {0}|No se puede crear el archivo de grabación: {0}|Não é possível criar o arquivo de gravação: {0}
Cannot write the recording file: {0}|Die Aufnahmedatei kann nicht geschrieben werden: {0}|Impossible d’écrire le fichier d’enregistrement : {0}|No se puede escribir el archivo de grabación: {0}|Não é possível escrever no arquivo de gravação: {0}
The disk is full; the recording stopped: {0}|Der Datenträger ist voll; die Aufnahme wurde beendet: {0}|Le disque est plein ; l’enregistrement a été arrêté : {0}|El disco está lleno; la grabación se detuvo: {0}|O disco está cheio; a gravação foi interrompida: {0}
Scheduled recording failed: {0}|Geplante Aufnahme fehlgeschlagen: {0}|Échec de l’enregistrement programmé : {0}|Falló la grabación programada: {0}|Falha na gravação agendada: {0}
Record instead of ringing|Aufnehmen statt wecken|Enregistrer au lieu de sonner|Grabar en lugar de sonar|Gravar em vez de tocar o alarme
Length|Dauer|Durée|Duración|Duração
Silent (record without playing)|Stumm (aufnehmen ohne Wiedergabe)|Silencieux (enregistrer sans écouter)|Silencioso (grabar sin reproducir)|Silencioso (gravar sem reproduzir)
Only once, on|Nur einmal, am|Une seule fois, le|Solo una vez, el|Só uma vez, em
Even loudness|Gleiche Lautheit|Volume homogène|Volumen uniforme|Volume uniforme
Level loudness across stations|Lautheit aller Sender angleichen|Égaliser le volume entre les stations|Igualar el volumen entre emisoras|Igualar o volume entre as estações
Station volume|Senderlautstärke|Volume de la station|Volumen de la emisora|Volume da estação
Cannot delete the recording: {0}|Die Aufnahme kann nicht gelöscht werden: {0}|Impossible de supprimer l’enregistrement : {0}|No se puede eliminar la grabación: {0}|Não é possível excluir a gravação: {0}
Any|Alle|Tous|Cualquiera|Qualquer
Back|Zurück|Retour|Atrás|Voltar
Refresh|Aktualisieren|Actualiser|Actualizar|Atualizar
Track history|Titelverlauf|Historique des titres|Historial de canciones|Histórico de músicas
The last 100 songs that stations named while you listened|Die letzten 100 Titel, die Sender beim Hören genannt haben|Les 100 derniers titres annoncés par les stations pendant l’écoute|Las últimas 100 canciones que anunciaron las emisoras mientras escuchabas|As últimas 100 músicas anunciadas pelas estações enquanto você ouvia
Clear track history|Titelverlauf löschen|Effacer l’historique des titres|Borrar historial de canciones|Limpar histórico de músicas
Track history cleared|Titelverlauf gelöscht|Historique des titres effacé|Historial de canciones borrado|Histórico de músicas limpo
Failed to clear the track history|Der Titelverlauf konnte nicht gelöscht werden|Impossible d’effacer l’historique des titres|No se pudo borrar el historial de canciones|Não foi possível limpar o histórico de músicas
Copy title|Titel kopieren|Copier le titre|Copiar título|Copiar título
Copied|Kopiert|Copié|Copiado|Copiado
No songs yet. When a station names the song it plays, it is listed here.|Noch keine Titel. Sobald ein Sender den gespielten Titel nennt, erscheint er hier.|Aucun titre pour l’instant. Quand une station annonce le morceau qu’elle diffuse, il apparaît ici.|Aún no hay canciones. Cuando una emisora anuncie la canción que suena, aparecerá aquí.|Nenhuma música ainda. Quando uma estação anunciar a música que está tocando, ela aparecerá aqui.
Nothing buffered to play again|Nichts zum erneuten Abspielen gepuffert|Rien n’est en mémoire tampon pour une nouvelle écoute|No hay nada en el búfer para volver a reproducir|Não há nada no buffer para reproduzir novamente
Nothing has been buffered yet|Noch nichts gepuffert|Rien n’est encore en mémoire tampon|Todavía no hay nada en el búfer|Ainda não há nada no buffer
This station's audio cannot be kept|Der Ton dieses Senders kann nicht gespeichert werden|Le son de cette station ne peut pas être conservé|No se puede guardar el audio de esta emisora|Não é possível guardar o áudio desta estação
Live|Live|En direct|En directo|Ao vivo
Rewind position|Position im Rückblick|Position du retour en arrière|Posición del retroceso|Posição do retrocesso
Back to live|Zurück zu live|Revenir au direct|Volver al directo|Voltar ao vivo
Keep what you just heard…|Gerade Gehörtes behalten…|Conserver ce que vous venez d’entendre…|Guardar lo que acabas de oír…|Guardar o que você acabou de ouvir…
Keep the last minute|Letzte Minute behalten|Conserver la dernière minute|Guardar el último minuto|Guardar o último minuto
Keep the last {0} minutes|Letzte {0} Minuten behalten|Conserver les {0} dernières minutes|Guardar los últimos {0} minutos|Guardar os últimos {0} minutos
Saved to recordings ({0})|In Aufnahmen gespeichert ({0})|Enregistré dans les enregistrements ({0})|Guardado en grabaciones ({0})|Salvo nas gravações ({0})
Rewind live radio|Live-Radio zurückspulen|Revenir en arrière en direct|Retroceder la radio en directo|Voltar atrás no rádio ao vivo
Keeps the last minutes of the playing station to play again or save as a recording|Behält die letzten Minuten des laufenden Senders, um sie erneut abzuspielen oder als Aufnahme zu speichern|Conserve les dernières minutes de la station en cours pour les réécouter ou les enregistrer|Guarda los últimos minutos de la emisora en curso para volver a oírlos o guardarlos como grabación|Guarda os últimos minutos da estação atual para ouvir de novo ou salvar como gravação
Off|Aus|Désactivé|Desactivado|Desligado
{0} min|{0} Min.|{0} min|{0} min|{0} min
Scheduled recordings|Geplante Aufnahmen|Enregistrements programmés|Grabaciones programadas|Gravações agendadas
Delete scheduled recording|Geplante Aufnahme löschen|Supprimer l’enregistrement programmé|Eliminar grabación programada|Excluir gravação agendada
Edit scheduled recording|Geplante Aufnahme bearbeiten|Modifier l’enregistrement programmé|Editar grabación programada|Editar gravação agendada
Favorite group|Favoritengruppe|Groupe de favoris|Grupo de favoritos|Grupo de favoritos
New scheduled recording|Neue geplante Aufnahme|Nouvel enregistrement programmé|Nueva grabación programada|Nova gravação agendada
Schedule recording…|Aufnahme planen…|Programmer un enregistrement…|Programar grabación…|Agendar gravação…
Station|Sender|Station|Emisora|Estação
Time|Uhrzeit|Heure|Hora|Horário
Once on {0}|Einmalig am {0}|Une fois, le {0}|Una vez, el {0}|Uma vez, em {0}
Silent|Stumm|Silencieux|Silencioso|Silencioso
The scheduled recording was deleted.|Die geplante Aufnahme wurde gelöscht.|L’enregistrement programmé a été supprimé.|La grabación programada se ha eliminado.|A gravação agendada foi excluída.
Alarms can ring only while Quillon is open: the systemd user manager is not available|Wecker können nur klingeln, solange Quillon geöffnet ist: Der systemd-Benutzermanager ist nicht verfügbar|Les alarmes ne peuvent sonner que lorsque Quillon est ouvert : le gestionnaire utilisateur de systemd n’est pas disponible|Las alarmas solo pueden sonar mientras Quillon esté abierto: el gestor de usuario de systemd no está disponible|Os alarmes só podem tocar enquanto o Quillon estiver aberto: o gerenciador de usuário do systemd não está disponível
Unable to register the alarm with systemd: {0}|Der Wecker konnte nicht bei systemd registriert werden: {0}|Impossible d’enregistrer l’alarme auprès de systemd : {0}|No se pudo registrar la alarma en systemd: {0}|Não foi possível registrar o alarme no systemd: {0})catalog";

// In a raw literal each line break in the source is a row break and \n stays two characters. The
// first row starts right after the opening parenthesis and the last ends right before the closing
// one, so there is no empty row at either end. Indenting a row would put spaces into its key.
// Spaces at field edges are content: "every " and its translations end in one, and " · {0} sec"
// starts with one, so an editor that strips trailing blanks would change the last field of the
// "every " row. The text ends only at the parenthesis followed by catalog and a quote, so rows may
// contain parentheses and quotes.
constexpr char16_t kNordicCatalog[] =
    uR"catalog(Sign in first|Log eerst in|Logga in först|Logg inn først|Log ind først
Login expired. Please sign in again.|Je sessie is verlopen. Log opnieuw in.|Inloggningen har gått ut. Logga in igen.|Innloggingen er utløpt. Logg inn på nytt.|Dit login er udløbet. Log ind igen.
This version is too old. Please update.|Deze versie is te oud. Werk de app bij.|Den här versionen är för gammal. Uppdatera appen.|Denne versjonen er for gammel. Oppdater appen.|Denne version er for gammel. Opdater appen.
Improved user experience.|Verbeterde gebruikerservaring.|Förbättrad användarupplevelse.|Forbedret brukeropplevelse.|Forbedret brugeroplevelse.
Optimized playback history.|Geoptimaliseerde afspeelgeschiedenis.|Optimerad uppspelningshistorik.|Optimalisert avspillingshistorikk.|Optimeret afspilningshistorik.
Enter a valid email address|Voer een geldig e-mailadres in|Ange en giltig e-postadress|Skriv inn en gyldig e-postadresse|Angiv en gyldig e-mailadresse
Name must be 1–60 characters|De naam moet 1–60 tekens lang zijn|Namnet måste vara 1–60 tecken|Navnet må være 1–60 tegn|Navnet skal være på 1–60 tegn
Password must be 8–256 characters|Het wachtwoord moet 8–256 tekens lang zijn|Lösenordet måste vara 8–256 tecken|Passordet må være 8–256 tegn|Adgangskoden skal være på 8–256 tegn
New passwords do not match|De nieuwe wachtwoorden komen niet overeen|De nya lösenorden matchar inte|De nye passordene er ikke like|De nye adgangskoder er ikke ens
Enter your current password|Voer je huidige wachtwoord in|Ange ditt nuvarande lösenord|Skriv inn det nåværende passordet ditt|Angiv din nuværende adgangskode
Edit account|Account bewerken|Redigera konto|Rediger konto|Rediger konto
Email|E-mail|E-post|E-post|E-mail
Name|Naam|Namn|Navn|Navn
Current password|Huidig wachtwoord|Nuvarande lösenord|Nåværende passord|Nuværende adgangskode
Required to change email or password|Vereist om je e-mailadres of wachtwoord te wijzigen|Krävs för att ändra e-post eller lösenord|Kreves for å endre e-post eller passord|Påkrævet for at ændre e-mail eller adgangskode
New password (at least 8 characters)|Nieuw wachtwoord (minstens 8 tekens)|Nytt lösenord (minst 8 tecken)|Nytt passord (minst 8 tegn)|Ny adgangskode (mindst 8 tegn)
Confirm new password|Nieuw wachtwoord bevestigen|Bekräfta nytt lösenord|Bekreft nytt passord|Bekræft ny adgangskode
Save changes|Wijzigingen opslaan|Spara ändringar|Lagre endringer|Gem ændringer
or|of|eller|eller|eller
Sign in with Apple|Inloggen met Apple|Logga in med Apple|Logg inn med Apple|Log ind med Apple
Apple sign-in accounts cannot directly change email or password|Bij accounts die met Apple inloggen, kunnen e-mailadres en wachtwoord niet direct worden gewijzigd|Konton som loggar in med Apple kan inte ändra e-post eller lösenord direkt|Kontoer som logger inn med Apple, kan ikke endre e-post eller passord direkte|Konti, der logger ind med Apple, kan ikke ændre e-mail eller adgangskode direkte
Email is provided by your Apple account|Het e-mailadres komt van je Apple-account|E-postadressen kommer från ditt Apple-konto|E-postadressen kommer fra Apple-kontoen din|E-mailadressen kommer fra din Apple-konto
Apple account linked|Apple-account gekoppeld|Apple-konto kopplat|Apple-konto tilknyttet|Apple-konto tilknyttet
Link your Apple account for direct sign-in|Koppel je Apple-account om direct in te loggen|Koppla ditt Apple-konto för att logga in direkt|Knytt til Apple-kontoen din for å logge inn direkte|Tilknyt din Apple-konto for at logge ind direkte
Unlink Apple account|Apple-account ontkoppelen|Koppla från Apple-konto|Fjern tilknytningen til Apple-kontoen|Fjern tilknytningen til Apple-kontoen
Link Apple account|Apple-account koppelen|Koppla Apple-konto|Knytt til Apple-konto|Tilknyt Apple-konto
Verify with Apple and delete|Verifiëren met Apple en verwijderen|Verifiera med Apple och radera|Bekreft med Apple og slett|Bekræft med Apple, og slet
Your cloud favorites, recent plays, alarms, favorite groups, and all sessions will be permanently deleted. You will need to authenticate with Apple again.|Je favorieten in de cloud, recent afgespeelde zenders, wekkers, favorietengroepen en alle sessies worden definitief verwijderd. Je moet je opnieuw verifiëren bij Apple.|Dina favoriter i molnet, senast spelade stationer, larm, favoritgrupper och alla sessioner raderas permanent. Du måste autentisera dig med Apple igen.|Favorittene dine i skyen, nylig avspilte stasjoner, alarmer, favorittgrupper og alle økter slettes permanent. Du må autentisere deg med Apple på nytt.|Dine favoritter i skyen, senest afspillede stationer, alarmer, favoritgrupper og alle sessioner slettes permanent. Du skal bekræfte din identitet med Apple igen.
The proxy must be an HTTP, SOCKS4, or SOCKS5 URL without credentials|De proxy moet een HTTP-, SOCKS4- of SOCKS5-URL zonder inloggegevens zijn|Proxyn måste vara en HTTP-, SOCKS4- eller SOCKS5-URL utan inloggningsuppgifter|Proxyen må være en HTTP-, SOCKS4- eller SOCKS5-URL uten påloggingsinformasjon|Proxyen skal være en HTTP-, SOCKS4- eller SOCKS5-URL uden loginoplysninger
Failed to save the station list cache|Kan de cache van de zenderlijst niet opslaan|Det gick inte att spara cachen för stationslistan|Kunne ikke lagre hurtigbufferen for stasjonslisten|Cachen for stationslisten kunne ikke gemmes
Unsupported language|Niet-ondersteunde taal|Språket stöds inte|Språket støttes ikke|Sproget understøttes ikke
Failed to save device settings|Kan de apparaatinstellingen niet opslaan|Det gick inte att spara enhetsinställningarna|Kunne ikke lagre enhetsinnstillingene|Enhedsindstillingerne kunne ikke gemmes
Failed to save settings cache|Kan de instellingencache niet opslaan|Det gick inte att spara inställningscachen|Kunne ikke lagre hurtigbufferen for innstillinger|Indstillingscachen kunne ikke gemmes
Failed to save account cache|Kan de accountcache niet opslaan|Det gick inte att spara kontocachen|Kunne ikke lagre hurtigbufferen for kontoen|Kontocachen kunne ikke gemmes
Syncing or signing in. Please wait.|Synchroniseren of inloggen. Even geduld.|Synkroniserar eller loggar in. Vänta.|Synkroniserer eller logger inn. Vent litt.|Synkroniserer eller logger ind. Vent venligst.
Syncing or signing in. Sign out later.|Synchroniseren of inloggen. Log later uit.|Synkroniserar eller loggar in. Logga ut senare.|Synkroniserer eller logger inn. Logg ut senere.|Synkroniserer eller logger ind. Log ud senere.
Signed out on this device. The cloud session could not be revoked while offline.|Uitgelogd op dit apparaat. De cloudsessie kon offline niet worden ingetrokken.|Utloggad på den här enheten. Molnsessionen kunde inte återkallas offline.|Logget ut på denne enheten. Skyøkten kunne ikke tilbakekalles uten nett.|Logget ud på denne enhed. Skysessionen kunne ikke tilbagekaldes offline.
Syncing. Please wait.|Synchroniseren. Even geduld.|Synkroniserar. Vänta.|Synkroniserer. Vent litt.|Synkroniserer. Vent venligst.
Saved locally and will sync when the network returns.|Lokaal opgeslagen. Wordt gesynchroniseerd zodra het netwerk terug is.|Sparat lokalt. Synkroniseras när nätverket är tillbaka.|Lagret lokalt. Synkroniseres når nettverket er tilbake.|Gemt lokalt. Synkroniseres, når netværket er tilbage.
Play a station first.|Speel eerst een zender af.|Spela en station först.|Spill av en stasjon først.|Afspil en station først.
Group names must be 1–40 characters|Groepsnamen moeten 1–40 tekens lang zijn|Gruppnamn måste vara 1–40 tecken|Gruppenavn må være 1–40 tegn|Gruppenavne skal være på 1–40 tegn
A group with this name already exists|Er bestaat al een groep met deze naam|Det finns redan en grupp med det här namnet|Det finnes allerede en gruppe med dette navnet|Der findes allerede en gruppe med dette navn
The default group cannot be renamed|De standaardgroep kan niet worden hernoemd|Standardgruppen kan inte byta namn|Standardgruppen kan ikke gis nytt navn|Standardgruppen kan ikke omdøbes
The default group cannot be deleted|De standaardgroep kan niet worden verwijderd|Standardgruppen kan inte raderas|Standardgruppen kan ikke slettes|Standardgruppen kan ikke slettes
Group not found|Groep niet gevonden|Gruppen hittades inte|Fant ikke gruppen|Gruppen blev ikke fundet
Recorder is connecting. Switch stations later.|De recorder maakt verbinding. Kies later een andere zender.|Inspelningen ansluter. Byt station senare.|Opptakeren kobler til. Bytt stasjon senere.|Optageren opretter forbindelse. Skift station senere.
Quillon|Quillon|Quillon|Quillon|Quillon
Please sign in first|Meld je eerst aan|Du måste logga in först|Du må logge inn først|Du skal logge ind først
HLS DRM/SAMPLE-AES recording is not supported|Opnemen van HLS met DRM/SAMPLE-AES wordt niet ondersteund|Inspelning av HLS med DRM/SAMPLE-AES stöds inte|Opptak av HLS med DRM/SAMPLE-AES støttes ikke|Optagelse af HLS med DRM/SAMPLE-AES understøttes ikke
Stations|Zenders|Stationer|Stasjoner|Stationer
Favorites|Favorieten|Favoriter|Favoritter|Favoritter
Recent|Recent|Senaste|Nylige|Seneste
Alarms|Wekkers|Larm|Alarmer|Alarmer
Me|Profiel|Profil|Profil|Profil
Resolve sync conflict|Synchronisatieconflict oplossen|Lös synkroniseringskonflikt|Løs synkroniseringskonflikt|Løs synkroniseringskonflikt
Both this device and the cloud have changes. Choose which version to keep.|Zowel dit apparaat als de cloud heeft wijzigingen. Kies welke versie je wilt behouden.|Både den här enheten och molnet har ändringar. Välj vilken version som ska behållas.|Både denne enheten og skyen har endringer. Velg hvilken versjon som skal beholdes.|Både denne enhed og skyen har ændringer. Vælg, hvilken version der skal beholdes.
Later|Later|Senare|Senere|Senere
Use cloud|Cloud gebruiken|Använd molnet|Bruk skyen|Brug skyen
Keep this device|Dit apparaat behouden|Behåll den här enheten|Behold denne enheten|Behold denne enhed
Unknown language|Onbekende taal|Okänt språk|Ukjent språk|Ukendt sprog
Favorite|Favoriet|Favorit|Favoritt|Favorit
Search stations|Zenders zoeken|Sök stationer|Søk etter stasjoner|Søg efter stationer
Sync settings|Instellingen synchroniseren|Synkronisera inställningar|Synkroniser innstillinger|Synkroniser indstillinger
Sync conflict: local changes were preserved|Synchronisatieconflict: lokale wijzigingen zijn bewaard|Synkroniseringskonflikt: lokala ändringar har behållits|Synkroniseringskonflikt: lokale endringer er beholdt|Synkroniseringskonflikt: lokale ændringer er bevaret
Choose version|Versie kiezen|Välj version|Velg versjon|Vælg version
Offline · changes saved locally, waiting to sync|Offline · wijzigingen lokaal opgeslagen, wachten op synchronisatie|Offline · ändringar sparade lokalt, väntar på synkronisering|Frakoblet · endringer lagret lokalt, venter på synkronisering|Offline · ændringer gemt lokalt, venter på synkronisering
Personal changes are waiting to sync|Persoonlijke wijzigingen wachten op synchronisatie|Personliga ändringar väntar på synkronisering|Personlige endringer venter på synkronisering|Personlige ændringer venter på synkronisering
Close|Sluiten|Stäng|Lukk|Luk
Retry|Opnieuw proberen|Försök igen|Prøv igjen|Prøv igen
No recently played stations\nSign in to keep the latest 50 stations|Geen recent afgespeelde zenders\nLog in om de laatste 50 zenders te bewaren|Inga nyligen spelade stationer\nLogga in för att spara de senaste 50 stationerna|Ingen nylig avspilte stasjoner\nLogg inn for å beholde de siste 50 stasjonene|Ingen nyligt afspillede stationer\nLog ind for at gemme de seneste 50 stationer
Back to top|Terug naar boven|Till toppen|Til toppen|Til toppen
Location unavailable. Select a country/region or search stations|Locatie niet beschikbaar. Kies een land/regio of zoek zenders|Platsen är inte tillgänglig. Välj ett land/en region eller sök stationer|Posisjonen er ikke tilgjengelig. Velg land/region eller søk etter stasjoner|Placeringen er ikke tilgængelig. Vælg et land/område, eller søg efter stationer
Local|In de buurt|I närheten|I nærheten|I nærheden
Loading…|Laden…|Läser in…|Laster inn…|Indlæser…
No cached stations. Pull down to refresh or use search.|Geen opgeslagen zenders. Trek omlaag om te vernieuwen of gebruik zoeken.|Inga cachade stationer. Dra nedåt för att uppdatera eller använd sökningen.|Ingen hurtigbufrede stasjoner. Dra ned for å oppdatere, eller bruk søk.|Ingen stationer i cachen. Træk ned for at opdatere, eller brug søgning.
Leave blank for any, or type to filter|Laat leeg voor alles of typ om te filteren|Lämna tomt för alla eller skriv för att filtrera|La stå tomt for alle, eller skriv for å filtrere|Lad feltet stå tomt for alle, eller skriv for at filtrere
Country/Region (ISO code · name)|Land/regio (ISO-code · naam)|Land/region (ISO-kod · namn)|Land/region (ISO-kode · navn)|Land/område (ISO-kode · navn)
Language|Taal|Språk|Språk|Sprog
Tag|Tag|Tagg|Stikkord|Tag
Keyword|Trefwoord|Nyckelord|Nøkkelord|Søgeord
Cancel|Annuleren|Avbryt|Avbryt|Annuller
Search|Zoeken|Sök|Søk|Søg
Sort|Sorteren|Sortera|Sorter|Sortér
Popularity|Populariteit|Popularitet|Popularitet|Popularitet
Name ascending|Naam oplopend|Namn stigande|Navn stigende|Navn stigende
Name descending|Naam aflopend|Namn fallande|Navn synkende|Navn faldende
Default|Standaard|Standard|Standard|Standard
New favorite group|Nieuwe favorietengroep|Ny favoritgrupp|Ny favorittgruppe|Ny favoritgruppe
Rename group|Groep hernoemen|Byt namn på grupp|Gi gruppen nytt navn|Omdøb gruppe
Group name|Groepsnaam|Gruppnamn|Gruppenavn|Gruppenavn
Save|Opslaan|Spara|Lagre|Gem
Delete group?|Groep verwijderen?|Radera gruppen?|Slette gruppen?|Slet gruppen?
Favorites in this group will move to Default and will not be removed.|Favorieten in deze groep worden verplaatst naar Standaard en niet verwijderd.|Favoriterna i den här gruppen flyttas till Standard och tas inte bort.|Favorittene i denne gruppen flyttes til Standard og fjernes ikke.|Favoritterne i denne gruppe flyttes til Standard og fjernes ikke.
Delete|Verwijderen|Radera|Slett|Slet
Move to group|Naar groep verplaatsen|Flytta till grupp|Flytt til gruppe|Flyt til gruppe
New group|Nieuwe groep|Ny grupp|Ny gruppe|Ny gruppe
Manage group|Groep beheren|Hantera grupp|Administrer gruppe|Administrer gruppe
Rename|Hernoemen|Byt namn|Gi nytt navn|Omdøb
Delete group|Groep verwijderen|Radera grupp|Slett gruppe|Slet gruppe
Manual order|Handmatige volgorde|Manuell ordning|Manuell rekkefølge|Manuel rækkefølge
Recently added|Recent toegevoegd|Nyligen tillagda|Nylig lagt til|Senest tilføjet
List view|Lijstweergave|Listvy|Listevisning|Listevisning
Logo view|Logoweergave|Logovy|Logovisning|Logovisning
In list view, drag the handle to save your order|Sleep in de lijstweergave aan de greep om je volgorde op te slaan|Dra i handtaget i listvyn för att spara din ordning|Dra i håndtaket i listevisningen for å lagre rekkefølgen din|Træk i håndtaget i listevisningen for at gemme din rækkefølge
Tap the heart beside a station to add a favorite|Tik op het hartje naast een zender om een favoriet toe te voegen|Tryck på hjärtat bredvid en station för att lägga till en favorit|Trykk på hjertet ved siden av en stasjon for å legge til en favoritt|Tryk på hjertet ud for en station for at tilføje en favorit
Drag to reorder|Sleep om de volgorde te wijzigen|Dra för att ändra ordning|Dra for å endre rekkefølgen|Træk for at ændre rækkefølgen
When the iOS app is closed, the alarm sends a notification. Tap it to play.|Als de iOS-app gesloten is, stuurt de wekker een melding. Tik erop om af te spelen.|När iOS-appen är stängd skickar larmet en notis. Tryck på den för att spela.|Når iOS-appen er lukket, sender alarmen et varsel. Trykk på det for å spille av.|Når iOS-appen er lukket, sender alarmen en notifikation. Tryk på den for at afspille.
Alarm and notification permissions|Toestemmingen voor wekker en meldingen|Behörigheter för larm och notiser|Tillatelser for alarm og varsler|Tilladelser til alarmer og notifikationer
Add alarm|Wekker toevoegen|Lägg till larm|Legg til alarm|Tilføj alarm
Choose a station and schedule it for the week|Kies een zender en plan hem voor de week|Välj en station och schemalägg den för veckan|Velg en stasjon og planlegg den for uken|Vælg en station, og planlæg den for ugen
Station unavailable|Zender niet beschikbaar|Stationen är inte tillgänglig|Stasjonen er ikke tilgjengelig|Stationen er ikke tilgængelig
Delete alarm|Wekker verwijderen|Radera larm|Slett alarm|Slet alarm
China workdays|Chinese werkdagen|Kinesiska arbetsdagar|Kinesiske arbeidsdager|Kinesiske arbejdsdage
the first day of the month|de eerste dag van de maand|den första dagen i månaden|den første dagen i måneden|den første dag i måneden
System permission settings|Systeemtoestemmingen|Systemets behörighetsinställningar|Systemtillatelser|Systemtilladelser
Alarm permission|Wekkertoestemming|Larmbehörighet|Alarmtillatelse|Alarmtilladelse
Notification permission|Meldingstoestemming|Notisbehörighet|Varseltillatelse|Notifikationstilladelse
Favorite a station before adding an alarm|Voeg eerst een zender toe aan je favorieten voordat je een wekker toevoegt|Lägg till en station som favorit innan du lägger till ett larm|Legg til en stasjon som favoritt før du legger til en alarm|Tilføj en station som favorit, før du tilføjer en alarm
New station alarm|Nieuwe zenderwekker|Nytt stationslarm|Ny stasjonsalarm|Ny stationsalarm
Edit alarm|Wekker bewerken|Redigera larm|Rediger alarm|Rediger alarm
Weekly|Wekelijks|Varje vecka|Ukentlig|Ugentlig
Workday|Werkdag|Arbetsdag|Arbeidsdag|Arbejdsdag
Special|Speciaal|Special|Spesiell|Speciel
Rings only on China workdays, including official holiday adjustments.|Gaat alleen af op Chinese werkdagen, inclusief officiële verschuivingen rond feestdagen.|Ringer bara på kinesiska arbetsdagar, inklusive officiella helgjusteringar.|Ringer bare på kinesiske arbeidsdager, inkludert offisielle helligdagsjusteringer.|Ringer kun på kinesiske arbejdsdage, inklusive officielle helligdagsjusteringer.
Start day|Startdag|Startdag|Startdag|Startdag
The cycle begins on the selected date|De cyclus begint op de gekozen datum|Cykeln börjar på det valda datumet|Syklusen starter på den valgte datoen|Cyklussen starter på den valgte dato
Days on|Dagen aan|Dagar på|Dager på|Dage til
Days off|Dagen uit|Dagar av|Dager av|Dage fra
The alarm was deleted. Refresh the list.|De wekker is verwijderd. Vernieuw de lijst.|Larmet har raderats. Uppdatera listan.|Alarmen er slettet. Oppdater listen.|Alarmen er slettet. Opdater listen.
Not signed in|Niet ingelogd|Inte inloggad|Ikke logget inn|Ikke logget ind
Sign in to sync favorites, alarms, and settings|Log in om favorieten, wekkers en instellingen te synchroniseren|Logga in för att synkronisera favoriter, larm och inställningar|Logg inn for å synkronisere favoritter, alarmer og innstillinger|Log ind for at synkronisere favoritter, alarmer og indstillinger
Sign in / Register|Inloggen / Registreren|Logga in / Registrera dig|Logg inn / Registrer deg|Log ind / Registrer dig
Sign out|Uitloggen|Logga ut|Logg ut|Log ud
System default|Systeemstandaard|Systemstandard|Systemstandard|Systemstandard
Default country/region|Standaardland/-regio|Standardland/-region|Standardland/-region|Standardland/-område
Recordings|Opnamen|Inspelningar|Opptak|Optagelser
Browse or delete recordings and open them in the system player|Bekijk of verwijder opnamen en open ze in de systeemspeler|Bläddra bland eller radera inspelningar och öppna dem i systemets spelare|Bla gjennom eller slett opptak og åpne dem i systemets avspiller|Gennemse eller slet optagelser, og åbn dem i systemets afspiller
Gradually increase alarm volume|Wekvolume geleidelijk verhogen|Höj larmvolymen gradvis|Øk alarmvolumet gradvis|Øg alarmlydstyrken gradvist
every |elke |var |hvert |hvert 
sec +10%|sec +10%|s +10 %|sek +10 %|sek +10 %
Alarm volume ramp settings|Instellingen voor oplopend wekvolume|Inställningar för stigande larmvolym|Innstillinger for stigende alarmvolum|Indstillinger for stigende alarmlydstyrke
Use proxy server for playback|Proxyserver gebruiken voor afspelen|Använd proxyserver för uppspelning|Bruk proxyserver for avspilling|Brug proxyserver til afspilning
Disabled|Uitgeschakeld|Inaktiverad|Deaktivert|Deaktiveret
Proxy server configuration|Proxyserverconfiguratie|Proxyserverkonfiguration|Proxyserverkonfigurasjon|Proxyserverkonfiguration
HTTP / SOCKS4 / SOCKS5, e.g. socks5://127.0.0.1:7890|HTTP / SOCKS4 / SOCKS5, bijv. socks5://127.0.0.1:7890|HTTP / SOCKS4 / SOCKS5, t.ex. socks5://127.0.0.1:7890|HTTP / SOCKS4 / SOCKS5, f.eks. socks5://127.0.0.1:7890|HTTP / SOCKS4 / SOCKS5, f.eks. socks5://127.0.0.1:7890
Sync personal settings|Persoonlijke instellingen synchroniseren|Synkronisera personliga inställningar|Synkroniser personlige innstillinger|Synkroniser personlige indstillinger
Conflict needs attention|Conflict vereist aandacht|Konflikten behöver åtgärdas|Konflikten må løses|Konflikten kræver handling
Waiting to sync|Wacht op synchronisatie|Väntar på synkronisering|Venter på synkronisering|Venter på synkronisering
Synced|Gesynchroniseerd|Synkroniserat|Synkronisert|Synkroniseret
App version|App-versie|Appversion|Appversjon|Appversion
Check for updates|Controleren op updates|Sök efter uppdateringar|Se etter oppdateringer|Søg efter opdateringer
Alarm volume ramp|Oplopend wekvolume|Stigande larmvolym|Stigende alarmvolum|Stigende alarmlydstyrke
HTTP / SOCKS4 / SOCKS5 proxy URL|Proxy-URL (HTTP / SOCKS4 / SOCKS5)|Proxy-URL (HTTP / SOCKS4 / SOCKS5)|Proxy-URL (HTTP / SOCKS4 / SOCKS5)|Proxy-URL (HTTP / SOCKS4 / SOCKS5)
Enter an HTTP, SOCKS4, or SOCKS5 proxy URL without a username or password|Voer een HTTP-, SOCKS4- of SOCKS5-proxy-URL in zonder gebruikersnaam of wachtwoord|Ange en HTTP-, SOCKS4- eller SOCKS5-proxy-URL utan användarnamn eller lösenord|Skriv inn en HTTP-, SOCKS4- eller SOCKS5-proxy-URL uten brukernavn eller passord|Angiv en HTTP-, SOCKS4- eller SOCKS5-proxy-URL uden brugernavn eller adgangskode
Create account|Account aanmaken|Skapa konto|Opprett konto|Opret konto
Sign in|Inloggen|Logga in|Logg inn|Log ind
Password (at least 8 characters)|Wachtwoord (minstens 8 tekens)|Lösenord (minst 8 tecken)|Passord (minst 8 tegn)|Adgangskode (mindst 8 tegn)
Nickname|Bijnaam|Smeknamn|Kallenavn|Kaldenavn
Already have an account|Ik heb al een account|Jag har redan ett konto|Jeg har allerede en konto|Jeg har allerede en konto
Register|Registreren|Registrera dig|Registrer deg|Registrer dig
Please wait…|Even geduld…|Vänta…|Vent litt…|Vent venligst…
OK|OK|OK|OK|OK
No published update is available|Er is geen gepubliceerde update beschikbaar|Det finns ingen publicerad uppdatering|Ingen publisert oppdatering er tilgjengelig|Der er ingen udgivet opdatering tilgængelig
The App Store or TestFlight update page will open.|De updatepagina in de App Store of TestFlight wordt geopend.|Uppdateringssidan i App Store eller TestFlight öppnas.|Oppdateringssiden i App Store eller TestFlight åpnes.|Opdateringssiden i App Store eller TestFlight åbnes.
The update will download in your browser. Open it and install over the current app; do not uninstall the old version or local recordings may be lost.|De update wordt gedownload in je browser. Open het bestand en installeer het over de huidige app; verwijder de oude versie niet, anders kunnen lokale opnamen verloren gaan.|Uppdateringen laddas ned i webbläsaren. Öppna den och installera över den nuvarande appen; avinstallera inte den gamla versionen, annars kan lokala inspelningar gå förlorade.|Oppdateringen lastes ned i nettleseren. Åpne den og installer over den nåværende appen; ikke avinstaller den gamle versjonen, ellers kan lokale opptak gå tapt.|Opdateringen downloades i din browser. Åbn den, og installer den oven på den nuværende app; afinstaller ikke den gamle version, ellers kan lokale optagelser gå tabt.
Download update|Update downloaden|Ladda ned uppdateringen|Last ned oppdateringen|Download opdateringen
The update URL must use HTTPS|De update-URL moet HTTPS gebruiken|Uppdaterings-URL:en måste använda HTTPS|Oppdaterings-URL-en må bruke HTTPS|Opdaterings-URL’en skal bruge HTTPS
iOS updates must use the App Store or TestFlight|iOS-updates moeten via de App Store of TestFlight verlopen|iOS-uppdateringar måste gå via App Store eller TestFlight|iOS-oppdateringer må gå via App Store eller TestFlight|iOS-opdateringer skal ske via App Store eller TestFlight
Could not open the update page|Kan de updatepagina niet openen|Det gick inte att öppna uppdateringssidan|Kunne ikke åpne oppdateringssiden|Opdateringssiden kunne ikke åbnes
Previous station|Vorige zender|Föregående station|Forrige stasjon|Forrige station
Play / Pause|Afspelen / Pauzeren|Spela / Pausa|Spill av / Pause|Afspil / Pause
Next station|Volgende zender|Nästa station|Neste stasjon|Næste station
Connecting recorder|Recorder maakt verbinding|Inspelningen ansluter|Opptakeren kobler til|Optageren opretter forbindelse
Stop recording|Opname stoppen|Stoppa inspelningen|Stopp opptaket|Stop optagelsen
Record|Opnemen|Spela in|Ta opp|Optag
Pause|Pauzeren|Pausa|Pause|Pause
Play|Afspelen|Spela|Spill av|Afspil
Sleep timer (while app process is running)|Slaaptimer (zolang de app actief is)|Insomningstimer (medan appen körs)|Sovetimer (mens appen kjører)|Sovetimer (mens appen kører)
Cancel timer|Timer annuleren|Avbryt timern|Avbryt timeren|Annuller timeren
Recording finished. Tap to view.|Opname voltooid. Tik om te bekijken.|Inspelningen är klar. Tryck för att visa.|Opptaket er ferdig. Trykk for å vise.|Optagelsen er færdig. Tryk for at se den.
A recording is already in progress|Er loopt al een opname|En inspelning pågår redan|Et opptak pågår allerede|Der er allerede en optagelse i gang
No MP3 was generated; HLS cache was kept|Er is geen MP3 gemaakt; de HLS-cache is bewaard|Ingen MP3 skapades; HLS-cachen sparades|Ingen MP3 ble laget; HLS-hurtigbufferen ble beholdt|Der blev ikke oprettet nogen MP3; HLS-cachen blev bevaret
Recorder is connecting. Please wait.|De recorder maakt verbinding. Even geduld.|Inspelningen ansluter. Vänta.|Opptakeren kobler til. Vent litt.|Optageren opretter forbindelse. Vent venligst.
Invalid recording path|Ongeldig opnamepad|Ogiltig sökväg för inspelningen|Ugyldig opptaksbane|Ugyldig sti til optagelsen
Recording file not found|Opnamebestand niet gevonden|Inspelningsfilen hittades inte|Fant ikke opptaksfilen|Optagelsesfilen blev ikke fundet
Could not open the system player|Kan de systeemspeler niet openen|Det gick inte att öppna systemets spelare|Kunne ikke åpne systemets avspiller|Systemets afspiller kunne ikke åbnes
The system player is not available on this platform|De systeemspeler is niet beschikbaar op dit platform|Systemets spelare är inte tillgänglig på den här plattformen|Systemets avspiller er ikke tilgjengelig på denne plattformen|Systemets afspiller er ikke tilgængelig på denne platform
Could not open the recording. Install a player that supports this format.|Kan de opname niet openen. Installeer een speler die dit formaat ondersteunt.|Det gick inte att öppna inspelningen. Installera en spelare som stöder det här formatet.|Kunne ikke åpne opptaket. Installer en avspiller som støtter dette formatet.|Optagelsen kunne ikke åbnes. Installer en afspiller, der understøtter dette format.
No saved recordings|Geen opgeslagen opnamen|Inga sparade inspelningar|Ingen lagrede opptak|Ingen gemte optagelser
Delete recording|Opname verwijderen|Radera inspelningen|Slett opptaket|Slet optagelsen
Delete recording?|Opname verwijderen?|Radera inspelningen?|Slette opptaket?|Slet optagelsen?
Another device changed the settings. Local changes were preserved; choose the local or cloud version.|Een ander apparaat heeft de instellingen gewijzigd. Lokale wijzigingen zijn bewaard; kies de lokale versie of de cloudversie.|En annan enhet har ändrat inställningarna. Lokala ändringar har behållits; välj den lokala versionen eller molnversionen.|En annen enhet har endret innstillingene. Lokale endringer er beholdt; velg den lokale versjonen eller skyversjonen.|En anden enhed har ændret indstillingerne. Lokale ændringer er bevaret; vælg den lokale version eller skyversionen.
Failed to initialize system playback controls: {0}|Kan de afspeelbediening van het systeem niet initialiseren: {0}|Det gick inte att initiera systemets uppspelningskontroller: {0}|Kunne ikke initialisere systemets avspillingskontroller: {0}|Systemets afspilningsstyring kunne ikke initialiseres: {0}
Playing, but history sync failed: {0}|Wordt afgespeeld, maar synchroniseren van de geschiedenis is mislukt: {0}|Spelar, men synkroniseringen av historiken misslyckades: {0}|Spiller av, men synkroniseringen av historikken mislyktes: {0}|Afspiller, men synkroniseringen af historikken mislykkedes: {0}
Stream interrupted ({0}): {1}. Reconnection failed; retry or switch stations.|Stream onderbroken ({0}): {1}. Opnieuw verbinden is mislukt; probeer het opnieuw of kies een andere zender.|Strömmen avbröts ({0}): {1}. Återanslutningen misslyckades; försök igen eller byt station.|Strømmen ble avbrutt ({0}): {1}. Kunne ikke koble til igjen; prøv på nytt eller bytt stasjon.|Streamen blev afbrudt ({0}): {1}. Der kunne ikke oprettes forbindelse igen; prøv igen, eller skift station.
Stream interrupted ({0}). Reconnecting in {1}s ({2}/3).|Stream onderbroken ({0}). Opnieuw verbinden over {1}s ({2}/3).|Strömmen avbröts ({0}). Återansluter om {1} s ({2}/3).|Strømmen ble avbrutt ({0}). Kobler til igjen om {1} s ({2}/3).|Streamen blev afbrudt ({0}). Opretter forbindelse igen om {1} s ({2}/3).
System playback control failed: {0}|Afspeelbediening van het systeem mislukt: {0}|Systemets uppspelningskontroll misslyckades: {0}|Systemets avspillingskontroll mislyktes: {0}|Systemets afspilningsstyring mislykkedes: {0}
Failed to load China workday data: {0}|Kan de Chinese werkdagen niet laden: {0}|Det gick inte att läsa in kinesiska arbetsdagar: {0}|Kunne ikke laste inn kinesiske arbeidsdager: {0}|Kinesiske arbejdsdage kunne ikke indlæses: {0}
Alarm scheduling failed: {0}|Wekker plannen mislukt: {0}|Det gick inte att schemalägga larmet: {0}|Kunne ikke planlegge alarmen: {0}|Alarmen kunne ikke planlægges: {0}
Alarm playback failed: {0}|Afspelen van wekker mislukt: {0}|Uppspelningen av larmet misslyckades: {0}|Avspillingen av alarmen mislyktes: {0}|Afspilningen af alarmen mislykkedes: {0}
{0} stations found (maximum 500 returned)|{0} zenders gevonden (maximaal 500 weergegeven)|{0} stationer hittades (högst 500 visas)|{0} stasjoner funnet (maks. 500 vises)|{0} stationer fundet (højst 500 vises)
{0} stations found|{0} zenders gevonden|{0} stationer hittades|{0} stasjoner funnet|{0} stationer fundet
From {0}: {1} on, {2} off|Vanaf {0}: {1} aan, {2} uit|Från {0}: {1} på, {2} av|Fra {0}: {1} på, {2} av|Fra {0}: {1} til, {2} fra
Starting volume: {0}%|Beginvolume: {0}%|Startvolym: {0} %|Startvolum: {0} %|Startlydstyrke: {0} %
Ending volume: {0}%|Eindvolume: {0}%|Slutvolym: {0} %|Sluttvolum: {0} %|Slutlydstyrke: {0} %
Step interval: {0} seconds|Stapinterval: {0} seconden|Stegintervall: {0} sekunder|Trinnintervall: {0} sekunder|Trininterval: {0} sekunder
New version {0}|Nieuwe versie {0}|Ny version {0}|Ny versjon {0}|Ny version {0}
Stop in {0} minutes|Stoppen over {0} minuten|Stoppa om {0} minuter|Stopp om {0} minutter|Stop om {0} minutter
Recording · {0} MB|Opnemen · {0} MB|Spelar in · {0} MB|Tar opp · {0} MB|Optager · {0} MB
Stopping in {0}|Stopt over {0}|Stoppar om {0}|Stopper om {0}|Stopper om {0}
Live MP3 encoding failed ({0}); HLS cache was kept|Live-MP3-codering mislukt ({0}); de HLS-cache is bewaard|Direktkodningen till MP3 misslyckades ({0}); HLS-cachen sparades|Direktekodingen til MP3 mislyktes ({0}); HLS-hurtigbufferen ble beholdt|Direkte MP3-kodning mislykkedes ({0}); HLS-cachen blev bevaret
Unsupported recording type {0}; MP3/AAC/HLS are supported|Niet-ondersteund opnametype: {0}; MP3/AAC/HLS worden ondersteund|Inspelningstypen {0} stöds inte; MP3/AAC/HLS stöds|Opptakstypen {0} støttes ikke; MP3/AAC/HLS støttes|Optagelsestypen {0} understøttes ikke; MP3/AAC/HLS understøttes
MP3 encoding ended abnormally ({0}); partial MP3 and HLS cache were kept|MP3-codering onverwacht beëindigd ({0}); gedeeltelijke MP3 en HLS-cache zijn bewaard|MP3-kodningen avslutades onormalt ({0}); ofullständig MP3 och HLS-cache sparades|MP3-kodingen ble avsluttet unormalt ({0}); ufullstendig MP3 og HLS-hurtigbuffer ble beholdt|MP3-kodningen stoppede uventet ({0}); delvis MP3 og HLS-cache blev bevaret
Failed to save recording: {0}; HLS cache is at {1}|Kan de opname niet opslaan: {0}; de HLS-cache staat in {1}|Det gick inte att spara inspelningen: {0}; HLS-cachen finns i {1}|Kunne ikke lagre opptaket: {0}; HLS-hurtigbufferen ligger i {1}|Optagelsen kunne ikke gemmes: {0}; HLS-cachen ligger i {1}
Failed to save recording file: {0}|Kan het opnamebestand niet opslaan: {0}|Det gick inte att spara inspelningsfilen: {0}|Kunne ikke lagre opptaksfilen: {0}|Optagelsesfilen kunne ikke gemmes: {0}
 · {0} sec| · {0} sec| · {0} s| · {0} sek| · {0} sek
“{0}” cannot be recovered after deletion.|“{0}” kan na verwijdering niet worden hersteld.|”{0}” kan inte återställas efter borttagning.|«{0}» kan ikke gjenopprettes etter sletting.|“{0}” kan ikke gendannes efter sletning.
The player is not available|De speler is niet beschikbaar|Spelaren är inte tillgänglig|Spilleren er ikke tilgjengelig|Afspilleren er ikke tilgængelig
The player cannot start|De speler kan niet starten|Spelaren kan inte starta|Spilleren kan ikke starte|Afspilleren kan ikke starte
Invalid request header|Ongeldige aanvraagheader|Ogiltigt begärandehuvud|Ugyldig forespørselshode|Ugyldig anmodningsheader
Nothing to play|Niets om af te spelen|Inget att spela upp|Ingenting å spille av|Intet at afspille
Cannot start playback|Kan het afspelen niet starten|Det går inte att starta uppspelningen|Kan ikke starte avspillingen|Afspilningen kan ikke startes
The stream ended|De stream is beëindigd|Strömmen tog slut|Strømmen ble avsluttet|Streamen sluttede
The stream could not be opened|De stream kan niet worden geopend|Det gick inte att öppna strömmen|Kunne ikke åpne strømmen|Streamen kunne ikke åbnes
The stream's format is not supported|De indeling van de stream wordt niet ondersteund|Strömmens format stöds inte|Formatet til strømmen støttes ikke|Streamens format understøttes ikke
No sound output could be opened|Er kon geen geluidsuitvoer worden geopend|Ingen ljudutgång kunde öppnas|Ingen lydutgang kunne åpnes|Ingen lydudgang kunne åbnes
The stream has no audio|De stream bevat geen audio|Strömmen innehåller inget ljud|Strømmen inneholder ikke lyd|Streamen indeholder ingen lyd
Unknown error|Onbekende fout|Okänt fel|Ukjent feil|Ukendt fejl
No HTTP response head|Geen HTTP-antwoordheader ontvangen|Inget HTTP-svarshuvud togs emot|Mottok ikke noe HTTP-svarhode|Der blev ikke modtaget nogen HTTP-svarheader
Timed out after {0} ms|Time-out na {0} ms|Tidsgränsen överskreds efter {0} ms|Tidsavbrudd etter {0} ms|Timeout efter {0} ms
Cannot load the audio library {0}: {1}|Kan de audiobibliotheek {0} niet laden: {1}|Det går inte att läsa in ljudbiblioteket {0}: {1}|Kan ikke laste inn lydbiblioteket {0}: {1}|Lydbiblioteket {0} kan ikke indlæses: {1}
The audio library {0} lacks {1}|De audiobibliotheek {0} mist {1}|Ljudbiblioteket {0} saknar {1}|Lydbiblioteket {0} mangler {1}|Lydbiblioteket {0} mangler {1}
The audio library {0} has an incompatible API version|De audiobibliotheek {0} heeft een incompatibele API-versie|Ljudbiblioteket {0} har en inkompatibel API-version|Lydbiblioteket {0} har en inkompatibel API-versjon|Lydbiblioteket {0} har en inkompatibel API-version
The loopback relay cannot listen: {0}|Het lokale relais kan niet luisteren: {0}|Det lokala reläet kan inte lyssna: {0}|Det lokale reléet kan ikke lytte: {0}|Det lokale relæ kan ikke lytte: {0}
Cannot create the recordings folder: {0}|Kan de opnamemap niet maken: {0}|Det går inte att skapa mappen för inspelningar: {0}|Kan ikke opprette mappen for opptak: {0}|Mappen til optagelser kan ikke oprettes: {0}
Cannot create the recording file: {0}|Kan het opnamebestand niet maken: {0}|Det går inte att skapa inspelningsfilen: {0}|Kan ikke opprette opptaksfilen: {0}|Optagelsesfilen kan ikke oprettes: {0}
Cannot write the recording file: {0}|Kan niet naar het opnamebestand schrijven: {0}|Det går inte att skriva till inspelningsfilen: {0}|Kan ikke skrive til opptaksfilen: {0}|Der kan ikke skrives til optagelsesfilen: {0}
The disk is full; the recording stopped: {0}|De schijf is vol; de opname is gestopt: {0}|Disken är full; inspelningen stoppades: {0}|Disken er full; opptaket ble stoppet: {0}|Disken er fuld; optagelsen blev stoppet: {0}
Scheduled recording failed: {0}|Geplande opname mislukt: {0}|Schemalagd inspelning misslyckades: {0}|Planlagt opptak mislyktes: {0}|Planlagt optagelse mislykkedes: {0}
Record instead of ringing|Opnemen in plaats van wekken|Spela in i stället för att ringa|Ta opp i stedet for å ringe|Optag i stedet for at ringe
Length|Duur|Längd|Varighet|Varighed
Silent (record without playing)|Stil (opnemen zonder afspelen)|Tyst (spela in utan att spela upp)|Stille (ta opp uten å spille av)|Lydløs (optag uden afspilning)
Only once, on|Eenmalig, op|Bara en gång, den|Bare én gang, den|Kun én gang, den
Even loudness|Gelijke luidheid|Jämn ljudnivå|Jevn lydstyrke|Ensartet lydstyrke
Level loudness across stations|Luidheid van zenders gelijktrekken|Jämna ut ljudnivån mellan stationer|Jevn ut lydstyrken mellom stasjoner|Udjævn lydstyrken mellem stationer
Station volume|Zendervolume|Stationens volym|Stasjonsvolum|Stationens lydstyrke
Cannot delete the recording: {0}|Kan de opname niet verwijderen: {0}|Det går inte att radera inspelningen: {0}|Kan ikke slette opptaket: {0}|Optagelsen kan ikke slettes: {0}
Any|Alle|Alla|Alle|Alle
Back|Terug|Tillbaka|Tilbake|Tilbage
Refresh|Vernieuwen|Uppdatera|Oppdater|Opdater
Track history|Nummergeschiedenis|Låthistorik|Sanghistorikk|Sanghistorik
The last 100 songs that stations named while you listened|De laatste 100 nummers die zenders noemden terwijl je luisterde|De senaste 100 låtarna som stationerna angav medan du lyssnade|De siste 100 sangene kanalene oppga mens du lyttet|De seneste 100 sange, som stationerne oplyste, mens du lyttede
Clear track history|Nummergeschiedenis wissen|Rensa låthistorik|Tøm sanghistorikk|Ryd sanghistorik
Track history cleared|Nummergeschiedenis gewist|Låthistoriken har rensats|Sanghistorikken er tømt|Sanghistorikken er ryddet
Failed to clear the track history|Kan de nummergeschiedenis niet wissen|Det gick inte att rensa låthistoriken|Kunne ikke tømme sanghistorikken|Sanghistorikken kunne ikke ryddes
Copy title|Titel kopiëren|Kopiera titel|Kopier tittel|Kopiér titel
Copied|Gekopieerd|Kopierad|Kopiert|Kopieret
No songs yet. When a station names the song it plays, it is listed here.|Nog geen nummers. Zodra een zender het nummer noemt dat hij speelt, verschijnt het hier.|Inga låtar ännu. När en station anger låten som spelas visas den här.|Ingen sanger ennå. Når en kanal oppgir sangen den spiller, vises den her.|Ingen sange endnu. Når en station oplyser den sang, den spiller, vises den her.
Nothing buffered to play again|Niets gebufferd om opnieuw af te spelen|Inget buffrat att spela upp igen|Ingenting bufret for å spille av igjen|Intet bufret til at afspille igen
Nothing has been buffered yet|Nog niets gebufferd|Inget har buffrats ännu|Ingenting er bufret ennå|Intet er bufret endnu
This station's audio cannot be kept|Het geluid van deze zender kan niet worden bewaard|Den här stationens ljud kan inte sparas|Lyden fra denne stasjonen kan ikke beholdes|Lyden fra denne station kan ikke gemmes
Live|Live|Direkt|Direkte|Direkte
Rewind position|Terugspoelpositie|Position bakåt|Tilbakespolingsposisjon|Tilbagespolingsposition
Back to live|Terug naar live|Tillbaka till direkt|Tilbake til direkte|Tilbage til direkte
Keep what you just heard…|Bewaar wat je net hoorde…|Spara det du just hörde…|Behold det du nettopp hørte…|Gem det, du lige har hørt…
Keep the last minute|Bewaar de laatste minuut|Spara sista minuten|Behold det siste minuttet|Gem det sidste minut
Keep the last {0} minutes|Bewaar de laatste {0} minuten|Spara de sista {0} minuterna|Behold de siste {0} minuttene|Gem de sidste {0} minutter
Saved to recordings ({0})|Opgeslagen bij opnamen ({0})|Sparat i inspelningar ({0})|Lagret i opptak ({0})|Gemt i optagelser ({0})
Rewind live radio|Live radio terugspoelen|Spola tillbaka direktsänd radio|Spol tilbake direkteradio|Spol direkte radio tilbage
Keeps the last minutes of the playing station to play again or save as a recording|Bewaart de laatste minuten van de spelende zender om opnieuw af te spelen of als opname op te slaan|Sparar de senaste minuterna av stationen som spelas för att spela upp igen eller spara som inspelning|Beholder de siste minuttene av stasjonen som spilles, for å spille av igjen eller lagre som opptak|Gemmer de sidste minutter af den station, der spiller, så de kan afspilles igen eller gemmes som optagelse
Off|Uit|Av|Av|Fra
{0} min|{0} min|{0} min|{0} min|{0} min
Scheduled recordings|Geplande opnamen|Schemalagda inspelningar|Planlagte opptak|Planlagte optagelser
Delete scheduled recording|Geplande opname verwijderen|Radera schemalagd inspelning|Slett planlagt opptak|Slet planlagt optagelse
Edit scheduled recording|Geplande opname bewerken|Redigera schemalagd inspelning|Rediger planlagt opptak|Rediger planlagt optagelse
Favorite group|Favorietengroep|Favoritgrupp|Favorittgruppe|Favoritgruppe
New scheduled recording|Nieuwe geplande opname|Ny schemalagd inspelning|Nytt planlagt opptak|Ny planlagt optagelse
Schedule recording…|Opname plannen…|Schemalägg inspelning…|Planlegg opptak…|Planlæg optagelse…
Station|Zender|Station|Stasjon|Station
Time|Tijd|Tid|Tid|Tidspunkt
Once on {0}|Eenmalig op {0}|En gång, {0}|Én gang, {0}|Én gang, {0}
Silent|Stil|Tyst|Lydløs|Lydløs
The scheduled recording was deleted.|De geplande opname is verwijderd.|Den schemalagda inspelningen har raderats.|Det planlagte opptaket er slettet.|Den planlagte optagelse er slettet.
Alarms can ring only while Quillon is open: the systemd user manager is not available|Wekkers kunnen alleen afgaan terwijl Quillon open is: de systemd-gebruikersmanager is niet beschikbaar|Larm kan bara ringa medan Quillon är öppet: systemd-användarhanteraren är inte tillgänglig|Alarmer kan bare ringe mens Quillon er åpen: systemd-brukerbehandleren er ikke tilgjengelig|Alarmer kan kun ringe, mens Quillon er åben: systemd-brugerhåndteringen er ikke tilgængelig
Unable to register the alarm with systemd: {0}|Kan de wekker niet registreren bij systemd: {0}|Det gick inte att registrera larmet hos systemd: {0}|Kunne ikke registrere alarmen hos systemd: {0}|Alarmen kunne ikke registreres hos systemd: {0})catalog";

} // namespace

// Position alone tells the language: "Later|Später|Plus tard|Más tarde|Mais tarde" is the key
// Later, then German, French, Spanish and Portuguese. Each row therefore needs exactly four "|",
// and a "|" inside a wording would push the fields after it one language along. Keys differ by
// punctuation too: "Delete recording" and "Delete recording?" are separate rows with their own
// translations, so changing even one character of an English field makes it a different key. {0},
// {1} and {2} are plain characters at this point. The view owns nothing, but the array behind it
// lives as long as the program, so it can be kept without a copy.
QStringView catalogText() {
    // std::size counts the terminating null of the literal, so one is taken off: u"ab" is an array
    // of 3 and gives a view of length 2. Without this the last field of the last row, a Portuguese
    // one, would end in a null character. The length is known at compile time, so the long text is
    // not scanned for its end, and it counts UTF-16 units, not bytes.
    return QStringView(kCatalog, std::size(kCatalog) - 1);
}

// The counterpart of catalogText() for the second group of languages, with the same lifetime. The
// English key is repeated in this text, so either view can be read without the other. In the row
// "Later|Later|Senare|Senere|Senere" the second field is the Dutch wording, which happens to equal
// the key, and not a repeated key. A new, renamed or removed key has to be changed in both texts
// at the same position, or their rows no longer line up.
QStringView nordicCatalogText() {
    // Pointer and length must come from the same array. The two texts differ in length, so pairing
    // this pointer with the size of kCatalog would cut rows off or read past the end.
    return QStringView(kNordicCatalog, std::size(kNordicCatalog) - 1);
}

} // namespace l10n

;; Prints what Emacs's compilation mode, with its `gnu' rule alone, makes of
;; each line of the file named on the command line: FILE|LINE|COLUMN|TYPE
;; (TYPE 2 an error, 1 a warning), or "-" for a line it takes for no message.
(require 'compile)
(setq compilation-error-regexp-alist '(gnu))
(with-temp-buffer
  (insert-file-contents (car command-line-args-left))
  (compilation-mode)
  (compilation--ensure-parse (point-max))
  (goto-char (point-min))
  (while (not (eobp))
    (let ((msg (get-text-property (point) 'compilation-message)))
      (if msg
          (let ((loc (compilation--message->loc msg)))
            (princ (format "%s|%s|%s|%s\n"
                           (caar (compilation--loc->file-struct loc))
                           (compilation--loc->line loc)
                           (compilation--loc->col loc)
                           (compilation--message->type msg))))
        (princ "-\n")))
    (forward-line 1)))

// The catalog's one script, for the index and every map page. It only reads
// the page it is loaded in and rearranges the rows of its tables:
//
// - A table with class "sortable" sorts by a column when its heading's button
//   is clicked (or pressed from the keyboard), and the other way round on the
//   next click. A heading with data-type="number" sorts by the number in each
//   cell's data-value (or its text, commas between thousands left out;
//   "Infinity" sorts above every number); empty cells go last either way.
//   Equal keys keep the page's order.
// - An input or select with data-filter-table="ID" filters the rows of that
//   table: a search box keeps the rows where one of the columns whose heading
//   has data-filter contains what is typed (ignoring case; a cell's data-text,
//   where it has one, is its whole text); a select with data-column="N" keeps
//   the rows whose cell N equals its value (the cell's data-value with
//   data-by="value", else its text), and gets its options from the distinct
//   values of that column. A row is shown when it passes every filter of its
//   table. An <output data-count-for="ID"> says how many rows are shown.
// - A table of more than PAGE_SIZE rows shows them PAGE_SIZE at a time, with
//   buttons for the pages before and after; printing shows every row that
//   passes the filters, in their order.
// - A table with data-state keeps its search, filters, sort and page in the
//   page's address (#search=winter&players=4&sort=-gold&page=2), so that
//   Back, a reload and a link that someone shares show the same rows.
//
// The keys and texts are read once; a sort or a filter is one pass over the
// rows in the script, and the page lays out only the rows it shows: the time
// a browser takes to lay out a table grows with its rows (several seconds for
// 10,000), so that many rows would make every click a visible pause.
"use strict";

(function () {
  const PAGE_SIZE = 100;
  const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

  function cellText(row, column) {
    const cell = row.cells[column];
    return cell === undefined ? "" : cell.textContent.trim();
  }

  function numberOf(text) {
    const plain = text.replace(/,/g, "").trim();
    return plain === "" ? NaN : Number(plain);
  }

  function numericKey(row, column) {
    const cell = row.cells[column];
    if (cell === undefined) {
      return NaN;
    }
    return numberOf(cell.dataset.value !== undefined ? cell.dataset.value : cell.textContent);
  }

  // The rows of a table: all of them in the page's order, the order they are
  // sorted in, the tests of the filters, and the page of them shown.
  class TableView {
    constructor(table) {
      this.table = table;
      this.body = table.tBodies[0];
      this.rows = Array.from(this.body.rows);
      this.pageOrder = new Map(this.rows.map((row, index) => [row, index]));
      this.order = this.rows;
      this.shown = this.rows;
      this.tests = [];
      this.page = 0;
      this.changed = () => {};
      this.counts = Array.from(document.querySelectorAll("output[data-count-for]")).filter(
        (output) => output.dataset.countFor === table.id
      );
      this.pager = this.rows.length > PAGE_SIZE ? this.makePager() : null;
      window.addEventListener("beforeprint", () => this.render(true));
      window.addEventListener("afterprint", () => this.render(false));
    }

    makePager() {
      const pager = document.createElement("p");
      pager.className = "controls pager";
      const button = (label, step) => {
        const element = document.createElement("button");
        element.type = "button";
        element.textContent = label;
        element.addEventListener("click", () => {
          this.page += step;
          this.render(false);
          this.changed();
        });
        return element;
      };
      this.previous = button("Previous rows", -1);
      this.next = button("Next rows", 1);
      this.range = document.createElement("span");
      this.range.setAttribute("aria-live", "polite");
      pager.append(this.previous, this.range, this.next);
      const box = this.table.closest(".scroll") || this.table;
      box.after(pager);
      return pager;
    }

    // Shows the rows that pass the filters, in the sorted order, from the
    // first page (or from `page`).
    update(page = 0) {
      this.shown = this.order.filter((row) => this.tests.every((test) => test(row)));
      this.page = page;
      this.render(false);
    }

    render(everyRow) {
      let first = 0;
      let last = this.shown.length;
      if (this.pager !== null && !everyRow) {
        const pages = Math.max(1, Math.ceil(this.shown.length / PAGE_SIZE));
        this.page = Math.min(Math.max(this.page, 0), pages - 1);
        first = this.page * PAGE_SIZE;
        last = Math.min(first + PAGE_SIZE, this.shown.length);
        this.range.textContent =
          this.shown.length === 0 ? "no rows" : `rows ${first + 1} to ${last} of ${this.shown.length}`;
        this.previous.disabled = this.page === 0;
        this.next.disabled = last >= this.shown.length;
      }
      const fragment = document.createDocumentFragment();
      for (let index = first; index < last; index += 1) {
        fragment.appendChild(this.shown[index]);
      }
      this.body.replaceChildren(fragment);
      for (const output of this.counts) {
        output.textContent = `${this.shown.length} of ${this.rows.length} shown`;
      }
    }
  }

  // Sorting by the headings' buttons. Returns the sort's state: which
  // column, which way, and how to set both.
  function makeSortable(view) {
    const headings = Array.from(view.table.tHead.rows[0].cells);
    const keyCache = new Map();
    const sort = { column: -1, ascending: true };

    function keysOf(column, numeric) {
      let keys = keyCache.get(column);
      if (keys === undefined) {
        keys = new Map();
        for (const row of view.rows) {
          keys.set(row, numeric ? numericKey(row, column) : cellText(row, column));
        }
        keyCache.set(column, keys);
      }
      return keys;
    }

    // Orders the rows by `column`; the caller shows them.
    sort.set = (column, ascending) => {
      const heading = headings[column];
      const numeric = heading.dataset.type === "number";
      const keys = keysOf(column, numeric);
      const direction = ascending ? 1 : -1;
      view.order = view.rows.slice().sort((a, b) => {
        const left = keys.get(a);
        const right = keys.get(b);
        const leftMissing = numeric ? Number.isNaN(left) : left === "";
        const rightMissing = numeric ? Number.isNaN(right) : right === "";
        if (leftMissing !== rightMissing) {
          return leftMissing ? 1 : -1;
        }
        let order = 0;
        if (!leftMissing) {
          order = numeric ? Math.sign(left - right) || 0 : collator.compare(left, right);
        }
        return order !== 0 ? order * direction : view.pageOrder.get(a) - view.pageOrder.get(b);
      });
      for (const other of headings) {
        other.removeAttribute("aria-sort");
      }
      heading.setAttribute("aria-sort", ascending ? "ascending" : "descending");
      sort.column = column;
      sort.ascending = ascending;
    };
    sort.headings = headings;

    headings.forEach((heading, column) => {
      const button = heading.querySelector("button");
      if (button !== null) {
        button.addEventListener("click", () => {
          sort.set(column, heading.getAttribute("aria-sort") !== "ascending");
          view.update();
          view.changed();
        });
      }
    });
    return sort;
  }

  // The filters of the table. Returns its controls.
  function makeFilters(view) {
    const controls = Array.from(document.querySelectorAll("[data-filter-table]")).filter(
      (control) => control.dataset.filterTable === view.table.id
    );
    const headings = Array.from(view.table.tHead.rows[0].cells);
    const searchColumns = headings
      .map((heading, column) => (heading.hasAttribute("data-filter") ? column : -1))
      .filter((column) => column >= 0);
    // Read once: the searchable text of every row.
    const searchText = new Map(
      view.rows.map((row) => [
        row,
        searchColumns
          .map((column) => {
            const cell = row.cells[column];
            const whole = cell === undefined ? undefined : cell.dataset.text;
            return (whole !== undefined ? whole : cellText(row, column)).toLowerCase();
          })
          .join("\n"),
      ])
    );

    for (const control of controls) {
      if (control.tagName === "SELECT") {
        const column = Number(control.dataset.column);
        const byValue = control.dataset.by === "value";
        const values = new Map(
          view.rows.map((row) => {
            const cell = row.cells[column];
            const value =
              byValue && cell !== undefined && cell.dataset.value !== undefined
                ? cell.dataset.value
                : cellText(row, column);
            return [row, value];
          })
        );
        const distinct = Array.from(new Set(values.values()))
          .filter((value) => value !== "" && value !== "Infinity")
          .sort(collator.compare);
        for (const value of distinct) {
          const option = document.createElement("option");
          option.value = value;
          option.textContent = value;
          control.appendChild(option);
        }
        view.tests.push((row) => control.value === "" || values.get(row) === control.value);
        control.addEventListener("change", () => {
          view.update();
          view.changed();
        });
      } else {
        view.tests.push((row) => {
          const needle = control.value.trim().toLowerCase();
          return needle === "" || searchText.get(row).includes(needle);
        });
        control.addEventListener("input", () => {
          view.update();
          view.changed();
        });
      }
    }
    return controls;
  }

  // The table's state in the page's address: each control's value by its
  // id, "sort" the sorted column's key (with "-" before it when the other
  // way round), "page" the page shown from 1.
  function keepState(view, sort, controls) {
    const keyed = sort.headings.map((heading) => heading.dataset.key);

    function read() {
      const state = new URLSearchParams(window.location.hash.slice(1));
      for (const control of controls) {
        const value = state.get(control.id) || "";
        const known =
          control.tagName !== "SELECT" ||
          Array.from(control.options).some((option) => option.value === value);
        control.value = known ? value : "";
      }
      const sorted = state.get("sort") || "";
      const descending = sorted.startsWith("-");
      const column = keyed.indexOf(descending ? sorted.slice(1) : sorted);
      if (sorted !== "" && column >= 0) {
        sort.set(column, !descending);
      } else {
        view.order = view.rows;
        sort.column = -1;
        for (const heading of sort.headings) {
          heading.removeAttribute("aria-sort");
        }
      }
      const page = Number.parseInt(state.get("page") || "1", 10);
      view.update(Number.isNaN(page) ? 0 : page - 1);
    }

    function write() {
      const state = new URLSearchParams();
      for (const control of controls) {
        if (control.value !== "") {
          state.set(control.id, control.value);
        }
      }
      if (sort.column >= 0 && keyed[sort.column]) {
        state.set("sort", (sort.ascending ? "" : "-") + keyed[sort.column]);
      }
      if (view.page > 0) {
        state.set("page", String(view.page + 1));
      }
      const text = state.toString();
      const address = window.location.pathname + window.location.search + (text ? "#" + text : "");
      window.history.replaceState(null, "", address);
    }

    view.changed = write;
    window.addEventListener("hashchange", read);
    read();
  }

  function start() {
    for (const table of document.querySelectorAll("table.sortable")) {
      const view = new TableView(table);
      const sort = makeSortable(view);
      const controls = makeFilters(view);
      if (table.hasAttribute("data-state")) {
        keepState(view, sort, controls);
      } else {
        // A browser that kept a chosen filter over a reload shows its rows;
        // a long table shows its first page.
        view.update();
      }
    }
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
